// The engine's document for one mail, made from texts already read.
#pragma once

#include <string>
#include <string_view>

// Plain body, links of the rich-text body, CR LF, then the header text.
std::string ComposeDocument(std::string_view body, std::string_view links,
                            std::string_view headers);

// The header block used for a mail without transport headers:
//   From: "name"<address>CR LF   (the <address> part only when there is one)
//   Subject: subject CR LF
//   CR LF
std::string ComposeHeaderBlock(std::string_view senderName, std::string_view senderAddress,
                               std::string_view subject);
