#pragma once

#include <string_view>

// The report's page as it is written in view/page/ (the HTML, the style sheet, and the script
// joined from its parts), built into the program so that the report needs nothing beside it.
namespace report_template {

// The page, holding the markers that RenderReport replaces.
std::string_view Html();
// The style sheet.
std::string_view Css();
// The script.
std::string_view Script();

}  // namespace report_template
