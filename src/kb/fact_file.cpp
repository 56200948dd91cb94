#include "kb/fact_file.h"

#include <array>
#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/fatal_error.h"
#include "base/lines.h"

namespace kb {

namespace {

using ListBuffers = FactFileReader::Buffers;

// Reads the fields of one line. Every read checks the line's end first,
// so nothing past the line is ever looked at.
class LineReader {
 public:
  LineReader(std::string_view line, int line_number, const std::string& file_name, ListBuffers& buffers, Arena& arena)
      : line_(line), line_number_(line_number), file_name_(file_name), buffers_(buffers), arena_(arena) {}

  // The character at the read position, or -1 at the end of the line.
  int peek() const { return pos_ < line_.size() ? static_cast<unsigned char>(line_[pos_]) : -1; }

  [[noreturn]] void fail(int code, const std::string& cause, std::size_t at) const {
    throw base::FatalError(code, cause, file_name_, line_number_, static_cast<int>(at) + 1,
                           base::carriage_returns_as_blanks(line_));
  }

  void expect(char c, int code, const char* cause) {
    if (peek() != static_cast<unsigned char>(c)) fail(code, cause, pos_);
    ++pos_;
  }

  // The kind's name: everything up to the first ",", "(", ")" or "]".
  std::string_view kind_name() {
    std::size_t start = pos_;
    while (pos_ < line_.size()) {
      char c = line_[pos_];
      if (c == ',' || c == '(' || c == ')' || c == ']') break;
      ++pos_;
    }
    return line_.substr(start, pos_ - start);
  }

  template <std::integral Integer>
  void read(Integer& value) {
    using Limits = std::numeric_limits<Integer>;
    // A carriage return inside a line reads as a blank.
    while (peek() == ' ' || peek() == '\r') ++pos_;
    std::size_t start = pos_;
    bool negative = peek() == '-';
    if (negative) ++pos_;
    std::size_t first_digit = pos_;
    long long magnitude = 0;
    constexpr long long largest = static_cast<long long>(Limits::max()) + 1;
    for (int c = peek(); c >= '0' && c <= '9'; c = peek()) {
      if (magnitude <= largest) magnitude = magnitude * 10 + (c - '0');  // stays small on long digit runs
      ++pos_;
    }
    if (pos_ == first_digit) fail(base::err_integer, "an integer needs at least one digit", pos_);
    long long signed_value = negative ? -magnitude : magnitude;
    if (signed_value < Limits::min() || signed_value > Limits::max())
      fail(base::err_integer,
           "an integer must lie in " + std::to_string(Limits::min()) + " to " + std::to_string(Limits::max()), start);
    value = static_cast<Integer>(signed_value);
  }

  void read(Name& name) { name = Name(quoted()); }
  void read(Text& text) { text = Text::stored_in(arena_, quoted()); }

  void read(NameList& names) { read_list(names, buffers_.names[depth_]); }
  void read(NameLists& lists) {
    ++depth_;  // the inner lists use the next buffer of names
    read_list(lists, buffers_.lists);
    --depth_;
  }

 private:
  // The value of a double-quoted string or name: the bytes of the line when
  // they need no decoding, else decoded into the text buffer. Valid until
  // the next call.
  std::string_view quoted() {
    if (peek() != '"') fail(base::err_no_quote, "a string or name must start with a double quote", pos_);
    std::size_t opening = pos_;
    const char* const begin = line_.data() + opening + 1;
    const char* const end = line_.data() + line_.size();
    const char* p = begin;
    bool plain = true;  // no escape and no carriage return: the bytes are the value
    for (;;) {
      p = next_special(p, end);
      if (p == end) fail(base::err_unclosed_quote, "a string or name has no closing double quote on its line", opening);
      char c = *p;
      if (c == '"') break;
      if (c == '\\') {
        plain = false;
        p += (p + 1 != end && is_escape(p[1])) ? 2 : 1;
        continue;
      }
      if (c == '\r') plain = false;
      ++p;
    }
    std::string_view body(begin, static_cast<std::size_t>(p - begin));
    pos_ = static_cast<std::size_t>(p + 1 - line_.data());  // past the closing quote
    if (plain) return body;
    unescape(body, buffers_.text);
    return buffers_.text;
  }

  // The first double quote, backslash or carriage return from p on, or end.
  // Sixteen bytes are looked at a time where the machine compares them at
  // once (a name and its closing quote in one step), then eight: a
  // string's bytes are most of a file.
  static const char* next_special(const char* p, const char* end) {
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), carriage = _mm_set1_epi8('\r');
    for (; end - p >= 16; p += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                         _mm_cmpeq_epi8(bytes, carriage));
      if (const int mask = _mm_movemask_epi8(found)) return p + std::countr_zero(static_cast<unsigned>(mask));
    }
#endif
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t high_bits = 0x8080808080808080u;
    // High bit set in the bytes that are zero (and perhaps in bytes after
    // the first zero one, which the lowest bit found never looks at).
    const auto zero_bytes = [](std::uint64_t word) { return (word - ones) & ~word & high_bits; };
    for (; end - p >= 8; p += 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      const std::uint64_t found =
          zero_bytes(word ^ (ones * '"')) | zero_bytes(word ^ (ones * '\\')) | zero_bytes(word ^ (ones * '\r'));
      if (found) return p + std::countr_zero(found) / 8;
    }
    while (p != end && *p != '"' && *p != '\\' && *p != '\r') ++p;
    return p;
  }

  // Backslash followed by n, backslash or double quote is an escape.
  static bool is_escape(char c) { return c == 'n' || c == '\\' || c == '"'; }

  // The value is never longer than its written form, so it is decoded in
  // place into a buffer of that size.
  static void unescape(std::string_view body, std::string& text) {
    text.resize(body.size());
    char* out = text.data();
    for (std::size_t i = 0; i < body.size(); ++i) {
      char c = body[i];
      if (c == '\\' && i + 1 < body.size() && is_escape(body[i + 1])) {
        c = body[++i];
        if (c == 'n') c = '\n';
      } else if (c == '\r') {
        c = ' ';
      }
      *out++ = c;
    }
    text.resize(static_cast<std::size_t>(out - text.data()));
  }

  template <class Element>
  void read_list(List<Element>& elements, std::vector<Element>& buffer) {
    if (peek() != '[') fail(base::err_no_bracket, "a list must start with \"[\"", pos_);
    ++pos_;
    std::size_t count = 0;
    if (peek() == ']') {
      ++pos_;
    } else {
      for (;;) {
        if (count == buffer.size()) buffer.emplace_back();
        read(buffer[count++]);
        int c = peek();
        ++pos_;
        if (c == ',') continue;
        if (c == ']') break;
        fail(base::err_list_element, "a list element must be followed by \",\" or \"]\"", pos_ - 1);
      }
    }
    elements = List<Element>::stored_in(arena_, std::span(buffer.data(), count));
  }

  std::string_view line_;
  std::size_t pos_ = 0;
  int line_number_;
  const std::string& file_name_;
  ListBuffers& buffers_;
  Arena& arena_;
  int depth_ = 0;
};

template <class K>
void read_fact(LineReader& reader, FactStore& store) {
  K fact;
  std::apply(
      [&](auto&... field) {
        constexpr std::size_t count = sizeof...(field);
        std::size_t index = 0;
        auto read_field = [&](auto& value) {
          reader.read(value);
          if (++index < count)
            reader.expect(',', base::err_field_end, "a field must be followed by \",\"");
          else
            reader.expect(')', base::err_field_end, "the last field must be followed by \")\"");
        };
        (read_field(field), ...);
      },
      fact.fields());
  store.assert_last(std::move(fact));
}

struct KindEntry {
  Group group;
  std::string_view name;
  void (*read)(LineReader&, FactStore&);
};

template <class... K>
constexpr std::array<KindEntry, sizeof...(K)> make_kind_table(KindList<K...>) {
  return {{{K::group, K::kind_name, &read_fact<K>}...}};
}
constexpr auto kind_table = make_kind_table(AllKinds{});

void parse_line(std::string_view line, int line_number, Group group, FactStore& store, const std::string& file_name,
                ListBuffers& buffers) {
  LineReader reader(line, line_number, file_name, buffers, store.arena(group));
  if (line.size() > max_fact_line)
    reader.fail(base::err_line_too_long, "the line is longer than 43800 characters", max_fact_line);
  std::string_view name = reader.kind_name();
  for (const KindEntry& kind : kind_table) {
    // Length and first letter first: most kinds differ in one of them, and
    // every line of a file passes here.
    if (kind.group != group || kind.name.size() != name.size() || kind.name[0] != name[0] || kind.name != name)
      continue;
    reader.expect('(', base::err_no_paren, "the fact name must be followed by \"(\"");
    kind.read(reader, store);
    return;  // the rest of the line is ignored
  }
  if (line.empty()) reader.fail(base::err_kind_name, "an empty line: every line must hold one fact", 0);
  reader.fail(base::err_kind_name, "\"" + std::string(name) + "\" is not the name of a fact kind of this file", 0);
}

void write(std::string& out, std::integral auto value) { out += std::to_string(value); }

void write(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '"')
      out += "\\\"";
    else if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  out += '"';
}

void write(std::string& out, Name name) { write(out, name.view()); }
void write(std::string& out, const Text& text) { write(out, text.view()); }

template <class Element>
void write(std::string& out, const List<Element>& elements) {
  out += '[';
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) out += ',';
    write(out, elements[i]);
  }
  out += ']';
}

}  // namespace

FactFileReader::FactFileReader(Group group, FactStore& store, std::string file_name)
    : group_(group), store_(store), file_name_(std::move(file_name)) {
  for_each_kind([&](auto kind) {
    using K = decltype(kind);
    if (K::group == group_) sizes_before_.push_back(store_.all<K>().size());
  });
}

void FactFileReader::add(std::string_view piece) {
  if (!partial_.empty()) {
    // The line begun in an earlier piece ends at this piece's first line feed.
    const std::size_t feed = piece.find('\n');
    if (feed == std::string_view::npos) {
      partial_.append(piece);
      return;
    }
    partial_.append(piece.substr(0, feed + 1));
    piece.remove_prefix(feed + 1);
    std::string_view line = partial_;
    parse_line(*base::take_line(line), ++line_number_, group_, store_, file_name_, buffers_);
    partial_.clear();
  }
  // Whole lines are read where the piece holds them; the unfinished last
  // one waits for the next piece.
  const std::size_t last_feed = piece.rfind('\n');
  const std::size_t whole_size = last_feed == std::string_view::npos ? 0 : last_feed + 1;
  std::string_view whole = piece.substr(0, whole_size);
  while (auto line = base::take_line(whole)) parse_line(*line, ++line_number_, group_, store_, file_name_, buffers_);
  partial_.assign(piece.substr(whole_size));
}

void FactFileReader::finish() {
  std::string_view rest = partial_;
  if (auto line = base::take_line(rest)) parse_line(*line, ++line_number_, group_, store_, file_name_, buffers_);
  partial_.clear();
}

void FactFileReader::undo() {
  std::size_t kind_index = 0;
  for_each_kind([&](auto kind) {
    using K = decltype(kind);
    if (K::group != group_) return;
    const auto& facts = store_.all<K>();
    while (facts.size() > sizes_before_[kind_index]) store_.retract_fact<K>(std::prev(facts.end()));
    ++kind_index;
  });
  line_number_ = 0;
  partial_.clear();
}

void parse_facts(std::string_view data, Group group, FactStore& store, const std::string& file_name) {
  FactFileReader reader(group, store, file_name);
  reader.add(data);
  reader.finish();
}

std::string format_facts(Group group, const FactStore& store) {
  std::string out;
  for_each_kind([&](auto kind) {
    using K = decltype(kind);
    if (K::group != group) return;
    for (const K& fact : store.all<K>()) {
      out += K::kind_name;
      out += '(';
      // fields() is not const; the fields are only read here.
      std::apply(
          [&](const auto&... field) {
            bool first = true;
            ((out += first ? "" : ",", first = false, write(out, field)), ...);
          },
          const_cast<K&>(fact).fields());
      out += ")\r\n";
    }
  });
  return out;
}

}  // namespace kb
