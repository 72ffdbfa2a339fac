#include "orvl/platform/text/shown_text.hpp"

#include "marks.hpp"
#include "orvl/platform/strings/utf8.hpp"

namespace orvl::platform::text {

std::size_t ShownText::map(std::size_t offset) const {
  std::size_t removed = 0;
  for (const ByteRange& r : dropped) {
    if (offset <= r.start) break;
    if (offset < r.end) return r.start - removed;
    removed += r.end - r.start;
  }
  return offset - removed;
}

std::optional<ShownText> shown_text(std::string_view text, std::size_t max_chars) {
  // Fewer bytes than the limit means fewer characters, and a run too long needs two bytes a mark.
  if (text.size() <= max_chars && text.size() <= 2 * kMaxMarksPerCluster) return std::nullopt;
  std::vector<ByteRange> dropped;
  auto drop = [&](std::size_t start, std::size_t end) {
    if (!dropped.empty() && dropped.back().end == start) dropped.back().end = end;
    else dropped.push_back({start, end});
  };
  std::size_t chars = 0, marks = 0;
  std::size_t cluster_start = 0;  // byte offset of the current cluster's base character
  std::size_t i = 0;
  while (i < text.size()) {
    const Utf8Char c = decode_utf8(text, i);
    const bool mark = chars > 0 && c.code_point >= 0x300 && attaches_to_previous(c.code_point);  // none below U+0300
    if (mark && ++marks > kMaxMarksPerCluster) {
      drop(i, i + c.length);
      i += c.length;
      continue;
    }
    if (chars == max_chars) {
      // A mark here would be cut from its base: end before the whole cluster instead, unless it is the
      // text's first one (then there is nothing before it to show).
      const std::size_t end = mark && cluster_start > 0 ? cluster_start : i;
      if (!dropped.empty() && dropped.back().end > end) {
        // marks of this cluster dropped above lie past the new end: the tail swallows them
        while (!dropped.empty() && dropped.back().start >= end) dropped.pop_back();
        if (!dropped.empty() && dropped.back().end > end) dropped.back().end = end;
      }
      drop(end, text.size());
      break;
    }
    if (!mark) {
      marks = 0;
      cluster_start = i;
    }
    ++chars;
    i += c.length;
  }
  if (dropped.empty()) return std::nullopt;
  ShownText out;
  std::size_t at = 0;
  for (const ByteRange& r : dropped) {
    out.text.append(text.substr(at, r.start - at));
    at = r.end;
  }
  out.text.append(text.substr(at));
  out.dropped = std::move(dropped);
  return out;
}

}  // namespace orvl::platform::text
