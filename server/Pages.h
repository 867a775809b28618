#pragma once
// The server's few HTML pages (help, QR confirm). Every value placed into a page is escaped.
#include <string>

namespace kserver {

std::string escapeHtml(const std::string& text);
std::string helpPage();
std::string confirmFormPage(const std::string& ticket);
std::string messagePage(const std::string& title, const std::string& text);

} // namespace kserver
