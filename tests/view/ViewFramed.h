#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "frame/Frame.h"
#include "view/ViewCommand.h"

namespace view_test {

// Runs the view's command on args in the program's frame, as quorlex-view runs it between its
// start and its finish, with its output on out and its messages on err; returns the exit status.
inline int RunViewFramed(const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err) {
  return frame::RunCommand(frame::Options("quorlex-view"), view::RunViewCommand, args, out, err);
}

}  // namespace view_test
