#include "mail/document.h"

std::string ComposeDocument(std::string_view body, std::string_view links,
                            std::string_view headers) {
  std::string doc;
  doc.reserve(body.size() + links.size() + headers.size() + 2);
  doc.append(body);
  doc.append(links);
  doc.append("\r\n");
  doc.append(headers);
  return doc;
}

std::string ComposeHeaderBlock(std::string_view senderName, std::string_view senderAddress,
                               std::string_view subject) {
  std::string block = "From: \"";
  block.append(senderName);
  block += '"';
  if (!senderAddress.empty()) {
    block += '<';
    block.append(senderAddress);
    block += '>';
  }
  block.append("\r\nSubject: ");
  block.append(subject);
  block.append("\r\n\r\n");
  return block;
}
