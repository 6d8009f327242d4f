// Turns an RFC 822 mail file into the properties the store hands out. Texts
// are UTF-8 (the system code page); line ends in bodies and header blocks
// are CR LF, as mail clients give them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/status.h"

namespace store {

enum class ItemKind { kMail, kAppointment, kMeetingRequest, kReport };

struct Attachment {
  int number = 0;  // 0, 1, ... in the order the parts appear
  std::string fileName;
  std::string mimeType;
};

struct MailContent;
Status ParseMail(std::string_view bytes, MailContent* out);

// A text made from others when it is first asked for, once, by whichever
// thread asks first; the others wait for it. A copy makes its own.
class LazyText {
 public:
  LazyText() = default;
  LazyText(const LazyText&) {}
  LazyText& operator=(const LazyText&) {
    state_ = std::make_unique<State>();
    return *this;
  }

  template <class Make>
  const std::string& Get(Make make) const {
    std::call_once(state_->once, [&] {
      state_->text = make();
      state_->made.store(true, std::memory_order_release);
    });
    return state_->text;
  }
  // The text's bytes once made, else nothing.
  std::optional<std::size_t> MadeBytes() const {
    if (!state_->made.load(std::memory_order_acquire)) return std::nullopt;
    return state_->text.capacity();
  }

 private:
  struct State {
    std::once_flag once;
    std::atomic<bool> made{false};
    std::string text;
  };
  std::unique_ptr<State> state_ = std::make_unique<State>();
};

struct MailContent {
  ItemKind kind = ItemKind::kMail;
  std::string messageClass;      // "IPM.Note", "IPM.Appointment", ...
  // The header block, CR LF line ends, ending in CR LF; only for a mail that
  // came through mail transport (it has a Received header), empty otherwise.
  std::string transportHeaders;
  std::string subject;
  std::string senderName;
  std::string senderEmail;
  std::string body;           // the text part, else text made from the HTML part
  std::string html;           // the HTML part; empty when there is none
  std::optional<std::int64_t> deliveredMicros;  // date of the topmost Received header
  std::optional<std::int64_t> dateMicros;       // Date header
  std::vector<Attachment> attachments;

  // The HTML part as compressed RTF; empty when there is none. Made from
  // `html` when first asked for: most readers of a mail (a list, the ItemAdd
  // of a move, the sender and subject) never ask, and compressing costs more
  // than the rest of the parse. Thread-safe.
  const std::string& rtfCompressed() const;
  // Bytes the compressed RTF holds, or is taken to hold before it is made.
  std::size_t RtfBytes() const;

 private:
  friend Status ParseMail(std::string_view bytes, MailContent* out);
  bool hasHtmlPart_ = false;  // an HTML part, even an empty one, has an RTF body
  LazyText rtf_;
};

// Parses a whole mail file. Fails only when the text is not a mail at all.
// Of a hostile mail it reads the first 5,000 header fields and the body up
// to its 5,000th line that begins with "--". Thread-safe.
Status ParseMail(std::string_view bytes, MailContent* out);

// Bytes of memory the content holds (its texts and attachment entries): what
// keeping it costs.
std::size_t ContentBytes(const MailContent& content);

// Hands the allocator's free memory back to the system. Worth its cost after
// a large mail was parsed: the allocator would keep that peak for good.
void ReturnFreedMemory();

// The mail file without the attachments of the given numbers (all when
// `numbers` is empty).
Status RemoveAttachments(std::string_view bytes, const std::vector<int>& numbers, std::string* out);

// Readable text of an HTML document: tags dropped, scripts and styles left
// out, entities decoded, block ends as line ends.
std::string HtmlToText(std::string_view html);

// An RTF document that encapsulates the HTML, tags and text kept.
std::string HtmlToRtf(std::string_view html);

}  // namespace store
