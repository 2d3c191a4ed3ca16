// ESLint's checks of the report page's script: the recommended rules, for classic scripts in a
// browser. Each file is checked on its own, as the script it is; what one part gives another goes
// through the page object, and the names the files share are the parts themselves, which a file
// declares with /* exported */ and main.js takes with /* global */. .ci/lint.sh runs it from the
// folder ESLint is installed in, so the imports resolve there.
import js from "@eslint/js";
import globals from "globals";

export default [
  js.configs.recommended,
  {
    files: ["**/*.js"],
    languageOptions: { ecmaVersion: 2022, sourceType: "script", globals: { ...globals.browser } },
  },
];
