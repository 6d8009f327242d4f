#include "platform/store/mail_parser.h"

#include <malloc.h>

#include <gmime/gmime.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/store/compressed_rtf.h"
#include "platform/store/fault.h"
#include "platform/store/utf8.h"

namespace store {
namespace {

// GMime keeps process-wide caches (charsets, iconv); one parse at a time keeps
// them sound when the store is used from several threads.
std::mutex& GmimeMutex() {
  static std::mutex m;
  return m;
}

void InitGmime() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A block of a megabyte or more is mapped on its own and unmapped when
    // freed. By default the allocator raises that limit to the largest block
    // freed so far, so that after one large mail the texts of the next stay
    // in its heap, where a hole left in the middle is not given back.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    g_mime_init();
  });
}

template <class T>
struct GUnref {
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using GPtr = std::unique_ptr<T, GUnref<T>>;

std::string TakeGString(char* s) {
  std::string out = s ? s : "";
  g_free(s);
  return out;
}

std::string ToCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Where the header block ends: after the line end before the first empty line.
std::size_t HeaderEnd(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n') continue;
    std::size_t j = i + 1;
    if (j < bytes.size() && bytes[j] == '\r') ++j;
    if (j >= bytes.size() || bytes[j] == '\n') return i + 1;
  }
  return bytes.size();
}

// GMime makes a GObject of every header field and every part, and GLib before
// 2.76 keeps the memory of freed GObjects in its slice allocator for as long as
// the process lives: one mail of 200,000 header fields left 97 MiB behind, one
// of 50,000 parts 94 MiB. No mail that came through transport has nearly this
// many; what lies beyond them is not parsed.
constexpr std::size_t kMaxHeaderFields = 5000;
constexpr std::size_t kMaxDelimiterLines = 5000;  // body lines that begin with "--"

// The mail as the parser is given it: the header block cut after its first
// kMaxHeaderFields fields, the body before its kMaxDelimiterLines-th line that
// may be a part's delimiter. `copy` holds the bytes when anything was cut.
std::string_view BoundForParser(std::string_view bytes, std::string* copy) {
  const std::size_t headerEnd = HeaderEnd(bytes);
  std::size_t fields = 0;
  std::size_t headerCut = headerEnd;
  for (std::size_t i = 0; i < headerEnd;) {
    if (bytes[i] != ' ' && bytes[i] != '\t' && ++fields > kMaxHeaderFields) {
      headerCut = i;
      break;
    }
    const std::size_t lineEnd = bytes.find('\n', i);
    if (lineEnd == std::string_view::npos) break;
    i = lineEnd + 1;
  }
  std::size_t delimiters = 0;
  std::size_t bodyEnd = bytes.size();
  for (std::size_t i = headerEnd; i < bytes.size();) {
    if (bytes.compare(i, 2, "--") == 0 && ++delimiters >= kMaxDelimiterLines) {
      bodyEnd = i;
      break;
    }
    const std::size_t lineEnd = bytes.find('\n', i);
    if (lineEnd == std::string_view::npos) break;
    i = lineEnd + 1;
  }
  if (headerCut == headerEnd && bodyEnd == bytes.size()) return bytes;
  copy->assign(bytes.substr(0, headerCut));
  copy->append(bytes.substr(headerEnd, bodyEnd - headerEnd));
  return *copy;
}

// The raw header block: everything before the first empty line.
std::string HeaderBlock(std::string_view bytes) {
  std::string block = ToCrLf(bytes.substr(0, HeaderEnd(bytes)));
  if (!block.empty() && block.back() != '\n') block += "\r\n";
  return block;
}

// `owned`: the caller's reference, given up here.
std::optional<std::int64_t> Micros(GDateTime* dt, bool owned) {
  if (!dt) return std::nullopt;
  std::int64_t v = g_date_time_to_unix(dt) * 1000000 + g_date_time_get_microsecond(dt);
  if (owned) g_date_time_unref(dt);
  return v;
}

std::string MimeType(GMimeObject* obj) {
  GMimeContentType* ct = g_mime_object_get_content_type(obj);
  if (!ct) return "text/plain";
  return TakeGString(g_mime_content_type_get_mime_type(ct));
}

bool IsAttachment(GMimeObject* obj) {
  if (GMIME_IS_MULTIPART(obj)) return false;
  GMimeContentDisposition* d = g_mime_object_get_content_disposition(obj);
  if (d && g_mime_content_disposition_is_attachment(d)) return true;
  if (GMIME_IS_MESSAGE_PART(obj)) return true;
  if (GMIME_IS_PART(obj)) {
    GMimeContentType* ct = g_mime_object_get_content_type(obj);
    bool text = ct && g_mime_content_type_is_type(ct, "text", "*");
    return !text && g_mime_part_get_filename(GMIME_PART(obj)) != nullptr;
  }
  return false;
}

struct Walk {
  MailContent* out;
  bool havePlain = false;
  bool haveHtml = false;
  bool calendar = false;
  bool meetingRequest = false;
  bool report = false;
};

void WalkPart(GMimeObject* obj, Walk* w) {
  GMimeContentType* ct = g_mime_object_get_content_type(obj);
  if (GMIME_IS_MULTIPART(obj)) {
    if (ct && g_mime_content_type_is_type(ct, "multipart", "report")) {
      const char* rt = g_mime_content_type_get_parameter(ct, "report-type");
      if (rt && g_ascii_strcasecmp(rt, "delivery-status") == 0) w->report = true;
    }
    GMimeMultipart* mp = GMIME_MULTIPART(obj);
    int n = g_mime_multipart_get_count(mp);
    for (int i = 0; i < n; ++i) WalkPart(g_mime_multipart_get_part(mp, i), w);
    return;
  }
  if (IsAttachment(obj)) {
    Attachment a;
    a.number = static_cast<int>(w->out->attachments.size());
    if (GMIME_IS_PART(obj)) {
      const char* fn = g_mime_part_get_filename(GMIME_PART(obj));
      if (fn) a.fileName = fn;
    }
    a.mimeType = MimeType(obj);
    w->out->attachments.push_back(std::move(a));
    return;
  }
  if (!GMIME_IS_TEXT_PART(obj) || !ct) return;
  if (g_mime_content_type_is_type(ct, "text", "calendar")) {
    w->calendar = true;
    std::string text = TakeGString(g_mime_text_part_get_text(GMIME_TEXT_PART(obj)));
    const char* method = g_mime_content_type_get_parameter(ct, "method");
    if ((method && g_ascii_strcasecmp(method, "REQUEST") == 0) ||
        text.find("METHOD:REQUEST") != std::string::npos)
      w->meetingRequest = true;
  } else if (g_mime_content_type_is_type(ct, "text", "plain") && !w->havePlain) {
    w->out->body = ToCrLf(TakeGString(g_mime_text_part_get_text(GMIME_TEXT_PART(obj))));
    w->havePlain = true;
  } else if (g_mime_content_type_is_type(ct, "text", "html") && !w->haveHtml) {
    w->out->html = TakeGString(g_mime_text_part_get_text(GMIME_TEXT_PART(obj)));
    w->haveHtml = true;
  }
}

void ReadSender(GMimeMessage* msg, MailContent* out) {
  InternetAddressList* list = g_mime_message_get_from(msg);
  if (!list || internet_address_list_length(list) == 0) list = g_mime_message_get_sender(msg);
  if (!list || internet_address_list_length(list) == 0) return;
  InternetAddress* a = internet_address_list_get_address(list, 0);
  if (INTERNET_ADDRESS_IS_GROUP(a)) {
    InternetAddressList* members = internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a));
    if (!members || internet_address_list_length(members) == 0) return;
    a = internet_address_list_get_address(members, 0);
  }
  const char* name = internet_address_get_name(a);
  if (name) out->senderName = name;
  if (INTERNET_ADDRESS_IS_MAILBOX(a)) {
    const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a));
    if (addr) out->senderEmail = addr;
  }
}

GMimeMessage* ParseMessage(std::string_view bytes) {
  GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
  GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  return g_mime_parser_construct_message(parser.get(), nullptr);
}

// Removes the attachments whose numbers are wanted; `next` numbers them in
// the same order as WalkPart does.
void DropAttachments(GMimeObject* obj, const std::vector<int>& numbers, int* next) {
  if (!GMIME_IS_MULTIPART(obj)) return;
  GMimeMultipart* mp = GMIME_MULTIPART(obj);
  for (int i = 0; i < g_mime_multipart_get_count(mp);) {
    GMimeObject* child = g_mime_multipart_get_part(mp, i);
    if (GMIME_IS_MULTIPART(child)) {
      DropAttachments(child, numbers, next);
      ++i;
      continue;
    }
    if (!IsAttachment(child)) {
      ++i;
      continue;
    }
    int number = (*next)++;
    bool drop = numbers.empty();
    for (int n : numbers) drop = drop || n == number;
    if (drop) {
      GMimeObject* removed = g_mime_multipart_remove_at(mp, i);
      if (removed) g_object_unref(removed);
    } else {
      ++i;
    }
  }
}

void AppendUtf8(std::string* out, unsigned long cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  store::AppendUtf8(static_cast<char32_t>(cp), out);
}

// Decodes the entity at html[i] ('&'); returns the bytes it took, 0 when it is none.
std::size_t DecodeEntity(std::string_view html, std::size_t i, std::string* out) {
  std::size_t semi = html.find(';', i);
  if (semi == std::string_view::npos || semi - i > 10) return 0;
  std::string_view name = html.substr(i + 1, semi - i - 1);
  if (name.empty()) return 0;
  if (name[0] == '#') {
    unsigned long cp = 0;
    bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    for (char c : digits) {
      int d = (c >= '0' && c <= '9') ? c - '0'
              : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
              : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                            : -1;
      if (d < 0) return 0;
      cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(d);
      if (cp > 0x10FFFF) cp = 0x110000;
    }
    AppendUtf8(out, cp);
    return semi - i + 1;
  }
  static const struct {
    const char* name;
    unsigned long cp;
  } kNamed[] = {{"amp", '&'},    {"lt", '<'},     {"gt", '>'},     {"quot", '"'},
                {"apos", '\''},  {"nbsp", 0xA0},  {"copy", 0xA9},  {"reg", 0xAE},
                {"euro", 0x20AC}, {"hellip", 0x2026}, {"mdash", 0x2014}, {"ndash", 0x2013}};
  for (const auto& e : kNamed) {
    if (name == e.name) {
      AppendUtf8(out, e.cp);
      return semi - i + 1;
    }
  }
  return 0;
}

std::string LowerTagName(std::string_view tag) {
  std::size_t i = 1;
  if (i < tag.size() && tag[i] == '/') ++i;
  std::string name;
  while (i < tag.size() && (g_ascii_isalnum(tag[i]))) name.push_back(g_ascii_tolower(tag[i++]));
  return name;
}

}  // namespace

std::string HtmlToText(std::string_view html) {
  static const char* const kBlocks[] = {"br", "p", "div", "tr", "li", "h1", "h2", "h3",
                                        "h4", "h5", "h6", "table", "ul", "ol", "blockquote", "hr"};
  std::string out;
  bool space = false;  // a blank is due before the next word
  std::size_t i = 0;
  while (i < html.size()) {
    char c = html[i];
    if (c == '<') {
      if (html.substr(i, 4) == "<!--") {
        std::size_t end = html.find("-->", i + 4);
        i = end == std::string_view::npos ? html.size() : end + 3;
        continue;
      }
      std::size_t end = html.find('>', i);
      if (end == std::string_view::npos) break;
      std::string name = LowerTagName(html.substr(i, end - i));
      bool closing = i + 1 < html.size() && html[i + 1] == '/';
      i = end + 1;
      if (!closing && (name == "script" || name == "style")) {
        std::string close = "</" + name;
        std::size_t j = i;
        while (j < html.size()) {
          std::size_t k = html.find("</", j);
          if (k == std::string_view::npos) {
            j = html.size();
            break;
          }
          std::string n = LowerTagName(html.substr(k, 12));
          if (n == name) {
            std::size_t gt = html.find('>', k);
            j = gt == std::string_view::npos ? html.size() : gt + 1;
            break;
          }
          j = k + 2;
        }
        i = j;
        continue;
      }
      for (const char* b : kBlocks) {
        if (name == b) {
          if (!out.empty() && out.back() != '\n') out += "\r\n";
          space = false;
          break;
        }
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      space = !out.empty() && out.back() != '\n';
      ++i;
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    if (c == '&') {
      std::size_t used = DecodeEntity(html, i, &out);
      if (used) {
        i += used;
        continue;
      }
    }
    out.push_back(c);
    ++i;
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  if (!out.empty()) out += "\r\n";
  return out;
}

std::string HtmlToRtf(std::string_view html) {
  std::string out =
      "{\\rtf1\\ansi\\ansicpg65001\\fromhtml1 \\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n";
  auto escape = [&out](std::string_view s) {
    for (char ch : s) {
      unsigned char c = static_cast<unsigned char>(ch);
      if (c == '\\' || c == '{' || c == '}') {
        out.push_back('\\');
        out.push_back(ch);
      } else if (c >= 0x80) {
        static const char kHex[] = "0123456789abcdef";
        out += "\\'";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
      } else {
        out.push_back(ch);
      }
    }
  };
  std::size_t i = 0;
  while (i < html.size()) {
    if (html[i] == '<') {
      std::size_t end = html.find('>', i);
      std::size_t stop = end == std::string_view::npos ? html.size() : end + 1;
      out += "{\\*\\htmltag ";
      escape(html.substr(i, stop - i));
      out += "}";
      i = stop;
    } else {
      std::size_t next = html.find('<', i);
      std::size_t stop = next == std::string_view::npos ? html.size() : next;
      escape(html.substr(i, stop - i));
      i = stop;
    }
  }
  out += "}\r\n";
  return out;
}

Status ParseMail(std::string_view bytes, MailContent* out) {
  *out = MailContent();
  InitGmime();
  // A NUL in the header would cut the header texts short, since they are read
  // as C strings: it becomes a blank, as the records treat control characters.
  std::string withoutNul;
  const std::size_t headerEnd = HeaderEnd(bytes);
  if (bytes.substr(0, headerEnd).find('\0') != std::string_view::npos) {
    withoutNul.assign(bytes);
    std::replace(withoutNul.begin(), withoutNul.begin() + static_cast<std::ptrdiff_t>(headerEnd),
                 '\0', ' ');
    bytes = withoutNul;
  }
  std::string bounded;
  bytes = BoundForParser(bytes, &bounded);
  out->transportHeaders = HeaderBlock(bytes);
  Walk w{out};
  {
    std::lock_guard<std::mutex> lock(GmimeMutex());
    GPtr<GMimeMessage> msg(ParseMessage(bytes));
    if (!msg) return Status::Corrupt("not a mail");
    const char* subject = g_mime_message_get_subject(msg.get());
    if (subject) out->subject = subject;
    ReadSender(msg.get(), out);
    out->dateMicros = Micros(g_mime_message_get_date(msg.get()), false);
    const char* received = g_mime_object_get_header(GMIME_OBJECT(msg.get()), "Received");
    if (!received) out->transportHeaders.clear();  // written here, never sent
    if (received) {
      const char* semi = std::strrchr(received, ';');
      if (semi) out->deliveredMicros = Micros(g_mime_utils_header_decode_date(semi + 1), true);
    }
    GMimeObject* top = g_mime_message_get_mime_part(msg.get());
    if (top) WalkPart(top, &w);
  }
  if (!w.havePlain && w.haveHtml) out->body = ToCrLf(HtmlToText(out->html));
  out->hasHtmlPart_ = w.haveHtml;
  if (w.report) {
    out->kind = ItemKind::kReport;
    out->messageClass = "REPORT.IPM.Note.NDR";
  } else if (w.meetingRequest) {
    out->kind = ItemKind::kMeetingRequest;
    out->messageClass = "IPM.Schedule.Meeting.Request";
  } else if (w.calendar) {
    out->kind = ItemKind::kAppointment;
    out->messageClass = "IPM.Appointment";
  } else {
    out->messageClass = "IPM.Note";
  }
  return Status::OK();
}

const std::string& MailContent::rtfCompressed() const {
  return rtf_.Get([this] {
    // Asked of the hook so that a test can count the compressions; making the
    // RTF cannot fail, so the answer is not used.
    InjectedFault("CompressRtf");
    return hasHtmlPart_ ? rtf::Compress(HtmlToRtf(html)) : std::string();
  });
}

std::size_t MailContent::RtfBytes() const {
  if (std::optional<std::size_t> made = rtf_.MadeBytes()) return *made;
  // Compressed, the RTF is rarely larger than the HTML it encapsulates.
  return hasHtmlPart_ ? html.size() : 0;
}

std::size_t ContentBytes(const MailContent& c) {
  std::size_t bytes = sizeof c + c.RtfBytes();
  for (const std::string* text : {&c.messageClass, &c.transportHeaders, &c.subject, &c.senderName,
                                  &c.senderEmail, &c.body, &c.html}) {
    bytes += text->capacity();
  }
  bytes += c.attachments.capacity() * sizeof(Attachment);
  for (const Attachment& a : c.attachments) bytes += a.fileName.capacity() + a.mimeType.capacity();
  return bytes;
}

void ReturnFreedMemory() { ::malloc_trim(0); }

Status RemoveAttachments(std::string_view bytes, const std::vector<int>& numbers,
                         std::string* out) {
  InitGmime();
  std::lock_guard<std::mutex> lock(GmimeMutex());
  GPtr<GMimeMessage> msg(ParseMessage(bytes));
  if (!msg) return Status::Corrupt("not a mail");
  GMimeObject* top = g_mime_message_get_mime_part(msg.get());
  int next = 0;
  if (top && IsAttachment(top)) {
    // The attachment is the whole body: an empty text takes its place.
    bool drop = numbers.empty() || std::find(numbers.begin(), numbers.end(), 0) != numbers.end();
    if (drop) {
      GPtr<GMimeTextPart> empty(g_mime_text_part_new_with_subtype("plain"));
      g_mime_text_part_set_text(empty.get(), "");
      g_mime_message_set_mime_part(msg.get(), GMIME_OBJECT(empty.get()));
    }
  } else if (top) {
    DropAttachments(top, numbers, &next);
  }
  GPtr<GMimeStream> mem(g_mime_stream_mem_new());
  if (g_mime_object_write_to_stream(GMIME_OBJECT(msg.get()), nullptr, mem.get()) < 0)
    return Status::IoError("cannot write the mail");
  GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.get()));
  out->assign(reinterpret_cast<const char*>(array->data), array->len);
  return Status::OK();
}

}  // namespace store
