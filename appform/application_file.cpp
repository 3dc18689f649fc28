/*
 * Turns the twelve answers of a record into a fixed page of text and writes that page to disk. The
 * page is first built whole in memory, in a small byte buffer, and then handed to the file writer
 * in one call, so the layout can be had without touching a file. Failures come back only as text
 * in the form's state.
 */
#include "appform/application_file.h"

#include <string_view>

#include "platform/host/dos_file.h"

namespace appform {
namespace {

constexpr std::string_view kLabelHead = "\xC4\xCD\xF0 ";  // "─═≡ "
constexpr std::string_view kLabelTail = " \xF0\xCD\xC4";  // " ≡═─"

class Lines {
 public:
  void Text(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
  void Bytes(std::span<const std::uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
  void End() { Text("\r\n"); }
  void Line(std::string_view text) {
    Text(text);
    End();
  }
  void Labelled(std::string_view label, const AnswerText& value) {
    Text(kLabelHead);
    Text(label);
    Bytes(value.bytes());
    Text(kLabelTail);
    End();
  }
  void Separator() {
    // Sixteen copies of a four-character pattern make a rule 64 cells wide.
    for (int i = 0; i < 16; ++i) Text("\xFA\xF9.\xF9");  // "·∙.∙"
    End();
  }
  // Moves the buffer out, so this must be the last call on the object.
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

// The order here, not the struct's, fixes the file: longDistanceCalls follows contactName, though
// the record keeps it after boardName.
std::vector<std::uint8_t> FormatApplication(const ApplicationRecord& r) {
  Lines out;
  out.Line("                   \xFA\xF9\xFE NuX Application \xFE\xF9\xFA");
  out.Line("");
  out.Labelled("Handle: ", r.handle);
  out.Labelled("Position: ", r.position);
  out.Labelled("Phone: ", r.phone);
  out.Labelled("Name: ", r.contactName);
  out.Labelled("LD Calls: ", r.longDistanceCalls);
  out.Separator();
  out.Labelled("Programming: ", r.programming);
  out.Labelled("Languages: ", r.languages);
  out.Labelled("VGA Programming: ", r.vgaProgramming);
  out.Separator();
  out.Labelled("SysOp: ", r.sysOp);
  out.Labelled("Board Name: ", r.boardName);
  out.Labelled("Board Number & NUP: ", r.boardNumber);
  out.Labelled("NuX Site: ", r.site);
  out.Separator();
  out.Line("");
  out.Line("NOTE:  If you are applying for NuX membership, make sure to");
  out.Line("       include some samples of your work.  Any furthur comments");
  out.Line("       can be appended below:");
  out.Line("");
  out.Line("    NO COMMENT INCLUDED");
  return out.Take();
}

// Success leaves FileError as it was, so a caller that writes a second time must clear it first,
// as RunForm does.
void WriteApplicationFile(Appform& app) {
  platform::TextFileWriter file(app.files, kApplicationFileName);
  if (!file.is_open()) {
    app.FileError = file.error();
    return;
  }
  file.Write(FormatApplication(app.Record));
  if (!file.Close()) app.FileError = file.error();
}

}  // namespace appform
