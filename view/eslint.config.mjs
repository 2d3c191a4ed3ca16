// ESLint's checks of the report page's script: the recommended rules, for a classic script in a
// browser. .ci/lint.sh runs it from the folder ESLint is installed in, so the imports resolve there.
import js from "@eslint/js";
import globals from "globals";

export default [
  js.configs.recommended,
  {
    files: ["**/*.js"],
    languageOptions: { ecmaVersion: 2022, sourceType: "script", globals: { ...globals.browser } },
  },
];
