#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nelo::client {

// The most writing nelo-dictate --learn-text reads at once: far more than anyone writes in years
// (a million words), and what it learns within a couple of minutes.
constexpr size_t kMostWritingBytes = size_t(32) << 20;

// The files of the user's writing that the paths name: files as they are, folders searched
// through (following no symbolic link out of them) for plain text, Markdown and HTML files
// (.txt, .text, .md, .markdown, .html, .htm), in name order.
struct WritingFiles {
  std::vector<std::filesystem::path> files;
  size_t bytes = 0;
};
// Why the paths cannot be learnt from: one missing, or more than kMostWritingBytes in all.
std::variant<WritingFiles, std::string> findWritingFiles(
    const std::vector<std::filesystem::path>& paths);

// A file's text as plain paragraphs (separated by blank lines): Markdown without its markup
// (headings and list items paragraphs of their own, links as their text, code blocks left out),
// HTML without its tags, scripts, styles and preformatted blocks, entities decoded. Bytes that
// are not UTF-8, and control characters, become spaces. Read by its name's ending; anything else
// as plain text.
std::string plainText(const std::filesystem::path& file, std::string_view bytes);
std::string markdownText(std::string_view markdown);
std::string htmlText(std::string_view html);

}  // namespace nelo::client
