#include "platform/store/vcard.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/store/fault.h"

namespace store {
namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Logical lines: a line break followed by a blank or tab continues the line
// (folding); 2.1 quoted-printable soft breaks ("=" at the end) do too.
std::vector<std::string> Unfold(std::string_view text) {
  std::vector<std::string> lines;
  std::string cur;
  bool have = false;
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t nl = text.find('\n', i);
    std::string_view raw = text.substr(i, nl == std::string_view::npos ? text.size() - i : nl - i);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (have && !raw.empty() && (raw.front() == ' ' || raw.front() == '\t')) {
      cur.append(raw.substr(1));
    } else if (have && !cur.empty() && cur.back() == '=' &&
               Upper(cur).find("QUOTED-PRINTABLE") != std::string::npos) {
      cur.pop_back();
      cur.append(raw);
    } else {
      if (have) lines.push_back(std::move(cur));
      cur.assign(raw);
      have = true;
    }
    if (nl == std::string_view::npos) break;
    i = nl + 1;
  }
  if (have) lines.push_back(std::move(cur));
  return lines;
}

// Undoes the 3.0/4.0 text escapes.
std::string Unescape(std::string_view v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) {
      char n = v[++i];
      out.push_back(n == 'n' || n == 'N' ? '\n' : n);
    } else {
      out.push_back(v[i]);
    }
  }
  return out;
}

}  // namespace

std::vector<Contact> ParseVCards(std::string_view text) {
  std::vector<Contact> contacts;
  Contact card;
  std::string structuredName;
  bool inCard = false;
  for (const std::string& line : Unfold(text)) {
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string_view head(line.data(), colon);
    std::string_view value = Trim(std::string_view(line).substr(colon + 1));
    // Name before the parameters, without a group prefix ("item1.EMAIL").
    std::string_view name = head.substr(0, head.find(';'));
    if (std::size_t dot = name.rfind('.'); dot != std::string_view::npos)
      name = name.substr(dot + 1);
    std::string key = Upper(Trim(name));
    if (key == "BEGIN" && Upper(value) == "VCARD") {
      card = Contact();
      structuredName.clear();
      inCard = true;
    } else if (!inCard) {
      continue;
    } else if (key == "END" && Upper(value) == "VCARD") {
      if (card.displayName.empty()) card.displayName = structuredName;
      contacts.push_back(std::move(card));
      card = Contact();
      inCard = false;
    } else if (key == "FN") {
      card.displayName = Unescape(value);
    } else if (key == "N") {
      // Family;Given;... shown as "Given Family".
      std::string n = Unescape(value);
      std::size_t semi = n.find(';');
      std::string family = n.substr(0, semi);
      std::string given;
      if (semi != std::string::npos) {
        std::size_t next = n.find(';', semi + 1);
        given = n.substr(semi + 1, next == std::string::npos ? std::string::npos : next - semi - 1);
      }
      structuredName = given.empty() ? family : family.empty() ? given : given + " " + family;
    } else if (key == "EMAIL") {
      std::string_view v = value;
      if (v.size() > 7 && Upper(v.substr(0, 7)) == "MAILTO:") v.remove_prefix(7);
      if (!v.empty()) card.emails.push_back(Unescape(v));
    }
  }
  return contacts;
}

Status ReadVCardFile(const std::string& path, std::vector<Contact>* contacts) {
  contacts->clear();
  if (FaultInjected("ReadAddressBook")) return Status::Injected("ReadAddressBook");
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return Status::OK();
    return Status::IoError(path + ": " + std::strerror(errno));
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return Status::IoError(path + ": read failed");
  *contacts = ParseVCards(text.str());
  return Status::OK();
}

}  // namespace store
