// A small reader for RTF documents: paragraphs, bold, italic, underline, font
// size, alignment, \uN and \'hh characters, groups, and the destinations a
// viewer skips (font and colour tables, pictures, \* destinations...). It never
// fails: what it does not know it leaves out. Bytes of \'hh are Windows-1252.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vcl::rtf {

struct Run {
  std::u16string text;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int halfPoints = 24;  // \fsN
};

enum class Align { kLeft, kCenter, kRight, kJustify };

struct Paragraph {
  Align align = Align::kLeft;
  std::vector<Run> runs;
};

struct Document {
  std::vector<Paragraph> paragraphs;
};

// True when the bytes start as an RTF document does ("{\rtf").
bool LooksLikeRtf(std::string_view bytes);

Document Parse(std::string_view bytes);

// Paragraphs joined by '\n'; a \line is '\n' as well.
std::u16string ToPlainText(const Document& doc);
// An HTML fragment (UTF-8) with <p>, <b>, <i>, <u> and font sizes.
std::string ToHtml(const Document& doc);

}  // namespace vcl::rtf
