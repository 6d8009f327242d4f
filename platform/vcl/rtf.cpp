#include "platform/vcl/rtf.h"

#include <cstdint>
#include <string>

#include "platform/win/wide.h"

namespace vcl::rtf {
namespace {

// Windows-1252 bytes 0x80..0x9F; the rest of the code page is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

char16_t FromCp1252(unsigned char b) {
  if (b >= 0x80 && b <= 0x9F) return kCp1252High[b - 0x80];
  return static_cast<char16_t>(b);
}

// Groups nest deeper than this only in hostile files; their text is dropped.
constexpr std::size_t kMaxDepth = 4096;

struct State {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int halfPoints = 24;
  Align align = Align::kLeft;
  bool skip = false;  // inside a destination that shows nothing
  int uc = 1;         // characters that stand in for each \uN
};

bool IsSkippedDestination(std::string_view word) {
  static constexpr std::string_view kSkipped[] = {
      "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "header", "footer",
      "headerl", "headerr", "headerf", "footerl", "footerr", "footerf", "fldinst", "filetbl",
      "listtable", "listoverridetable", "revtbl", "rsidtbl", "generator", "xmlnstbl",
      "themedata", "colorschememapping", "latentstyles", "datastore", "footnote", "bkmkstart",
      "bkmkend", "pn", "pntext", "author", "operator", "title", "subject", "keywords",
      "comment", "doccomm", "nonshppict", "shp", "userprops"};
  for (std::string_view s : kSkipped) {
    if (word == s) return true;
  }
  return false;
}

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) { doc_.paragraphs.emplace_back(); }

  Document Run() {
    while (pos_ < in_.size()) {
      char c = in_[pos_];
      if (c == '{') {
        ++pos_;
        if (stack_.size() < kMaxDepth) {
          stack_.push_back(state_);
        } else {
          if (overflow_++ == 0) overflowSaved_ = state_;
          state_.skip = true;
        }
      } else if (c == '}') {
        ++pos_;
        if (overflow_ > 0) {
          if (--overflow_ == 0) state_ = overflowSaved_;
        } else if (!stack_.empty()) {
          state_ = stack_.back();
          stack_.pop_back();
        }
        pendingSkip_ = 0;
      } else if (c == '\\') {
        ++pos_;
        ControlWord();
      } else if (c == '\r' || c == '\n') {
        ++pos_;
      } else {
        ++pos_;
        Char(FromCp1252(static_cast<unsigned char>(c)));
      }
    }
    // A trailing empty paragraph is the document's end, not a line of its own.
    if (doc_.paragraphs.size() > 1 && doc_.paragraphs.back().runs.empty()) doc_.paragraphs.pop_back();
    return std::move(doc_);
  }

 private:
  void Char(char16_t ch) {
    if (pendingSkip_ > 0) {
      --pendingSkip_;
      return;
    }
    if (state_.skip) return;
    Paragraph& p = doc_.paragraphs.back();
    p.align = state_.align;
    if (p.runs.empty() || p.runs.back().bold != state_.bold || p.runs.back().italic != state_.italic ||
        p.runs.back().underline != state_.underline || p.runs.back().halfPoints != state_.halfPoints) {
      rtf::Run r;
      r.bold = state_.bold;
      r.italic = state_.italic;
      r.underline = state_.underline;
      r.halfPoints = state_.halfPoints;
      p.runs.push_back(std::move(r));
    }
    p.runs.back().text.push_back(ch);
  }

  void EndParagraph() {
    if (state_.skip) return;
    doc_.paragraphs.back().align = state_.align;
    doc_.paragraphs.emplace_back();
  }

  void ControlWord() {
    if (pos_ >= in_.size()) return;
    char c = in_[pos_];
    if (!IsLetter(c)) {
      ++pos_;
      switch (c) {
        case '\\': case '{': case '}': Char(static_cast<char16_t>(c)); break;
        case '~': Char(0x00A0); break;
        case '_': Char(0x2011); break;
        case '-': break;  // optional hyphen
        case '*': starred_ = true; return;
        case '\'': Hex(); break;
        case '\r': case '\n': EndParagraph(); break;
        default: break;
      }
      starred_ = false;
      return;
    }
    std::size_t start = pos_;
    while (pos_ < in_.size() && IsLetter(in_[pos_]) && pos_ - start < 32) ++pos_;
    std::string_view word = in_.substr(start, pos_ - start);
    while (pos_ < in_.size() && IsLetter(in_[pos_])) ++pos_;  // over-long words: the rest is dropped
    bool hasParam = false;
    bool negative = false;
    long long param = 0;
    if (pos_ < in_.size() && in_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    int digits = 0;
    while (pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9') {
      if (digits < 10) param = param * 10 + (in_[pos_] - '0');
      ++digits;
      ++pos_;
      hasParam = true;
    }
    if (negative) param = -param;
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
    bool starred = starred_;
    starred_ = false;
    Apply(word, hasParam, param, starred);
  }

  void Apply(std::string_view w, bool hasParam, long long param, bool starred) {
    bool on = !hasParam || param != 0;
    if (starred || IsSkippedDestination(w)) {
      state_.skip = true;
      return;
    }
    if (w == "par" || w == "sect") {
      EndParagraph();
    } else if (w == "line") {
      Char(u'\n');
    } else if (w == "tab") {
      Char(u'\t');
    } else if (w == "b") {
      state_.bold = on;
    } else if (w == "i") {
      state_.italic = on;
    } else if (w == "ul") {
      state_.underline = on;
    } else if (w == "ulnone") {
      state_.underline = false;
    } else if (w == "fs") {
      if (hasParam && param > 0 && param <= 3276) state_.halfPoints = static_cast<int>(param);
    } else if (w == "plain") {
      state_.bold = state_.italic = state_.underline = false;
      state_.halfPoints = 24;
    } else if (w == "pard") {
      state_.align = Align::kLeft;
    } else if (w == "qc") {
      state_.align = Align::kCenter;
    } else if (w == "qr") {
      state_.align = Align::kRight;
    } else if (w == "qj") {
      state_.align = Align::kJustify;
    } else if (w == "ql") {
      state_.align = Align::kLeft;
    } else if (w == "uc") {
      if (hasParam && param >= 0 && param <= 16) state_.uc = static_cast<int>(param);
    } else if (w == "u") {
      if (hasParam) {
        long long v = param < 0 ? param + 65536 : param;
        Char(v >= 0 && v <= 0xFFFF ? static_cast<char16_t>(v) : char16_t{0xFFFD});
        pendingSkip_ = state_.uc;
      }
    } else if (w == "emdash") {
      Char(0x2014);
    } else if (w == "endash") {
      Char(0x2013);
    } else if (w == "bullet") {
      Char(0x2022);
    } else if (w == "lquote") {
      Char(0x2018);
    } else if (w == "rquote") {
      Char(0x2019);
    } else if (w == "ldblquote") {
      Char(0x201C);
    } else if (w == "rdblquote") {
      Char(0x201D);
    }
  }

  void Hex() {
    int v = 0;
    for (int i = 0; i < 2; ++i) {
      if (pos_ >= in_.size()) return;
      int d = HexDigit(in_[pos_]);
      if (d < 0) return;
      v = v * 16 + d;
      ++pos_;
    }
    Char(FromCp1252(static_cast<unsigned char>(v)));
  }

  static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  Document doc_;
  State state_;
  std::vector<State> stack_;
  std::size_t overflow_ = 0;
  State overflowSaved_;
  int pendingSkip_ = 0;
  bool starred_ = false;
};

void AppendEscaped(std::string& out, std::u16string_view text) {
  std::string utf8 = win::Utf16ToUtf8(text);
  for (char c : utf8) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\n': out += "<br>"; break;
      default: out += c;
    }
  }
}

}  // namespace

bool LooksLikeRtf(std::string_view bytes) { return bytes.substr(0, 5) == "{\\rtf"; }

Document Parse(std::string_view bytes) { return Reader(bytes).Run(); }

std::u16string ToPlainText(const Document& doc) {
  std::u16string out;
  for (std::size_t i = 0; i < doc.paragraphs.size(); ++i) {
    if (i > 0) out.push_back(u'\n');
    for (const Run& r : doc.paragraphs[i].runs) out += r.text;
  }
  return out;
}

std::string ToHtml(const Document& doc) {
  std::string out;
  for (const Paragraph& p : doc.paragraphs) {
    out += "<p style=\"margin:0\"";
    switch (p.align) {
      case Align::kCenter: out += " align=\"center\""; break;
      case Align::kRight: out += " align=\"right\""; break;
      case Align::kJustify: out += " align=\"justify\""; break;
      case Align::kLeft: break;
    }
    out += ">";
    if (p.runs.empty()) out += "&nbsp;";
    for (const Run& r : p.runs) {
      out += "<span style=\"font-size:" + std::to_string(r.halfPoints / 2) + (r.halfPoints % 2 ? ".5" : "") + "pt\">";
      if (r.bold) out += "<b>";
      if (r.italic) out += "<i>";
      if (r.underline) out += "<u>";
      AppendEscaped(out, r.text);
      if (r.underline) out += "</u>";
      if (r.italic) out += "</i>";
      if (r.bold) out += "</b>";
      out += "</span>";
    }
    out += "</p>";
  }
  return out;
}

}  // namespace vcl::rtf
