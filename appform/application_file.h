#pragma once
// "NuX.App": the answers as 23 lines of code page 437 text, CR LF line ends.

#include <string>
#include <vector>

#include "appform/appform_state.h"

namespace appform {

inline constexpr char kApplicationFileName[] = "NuX.App";

// The file's bytes for a record.
std::vector<std::uint8_t> FormatApplication(const ApplicationRecord& record);

// Creates or truncates the file and writes it. A failure does not stop the
// program; its reason is kept in app.FileError.
void WriteApplicationFile(Appform& app);

}  // namespace appform
