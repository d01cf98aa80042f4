// The places of values in a Keyboard Manager profile (member names and array positions from
// the top), as texts for messages, and the line a place stands on. Internal to the profile
// reader.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace km_profile {

using Json = nlohmann::json;

// The place of a value in the profile: member names and array positions from the top.
using Step = std::variant<std::string, std::size_t>;
using Place = std::vector<Step>;


std::string PlaceText(const Place& place);

Place Down(Place place, Step step);

// The line of a value, for messages only: a second pass over the text with the JSON library's
// event interface, stopping at the place looked for. The input is followed as the lexer reads
// it: an event's line is the line of the last byte read (after a number, the byte past it,
// which a line end before it would not move).
class LineFinder final : public nlohmann::json_sax<Json> {
 public:
  struct Iterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;
    const char* at = nullptr;
    const char** last = nullptr;
    reference operator*() const {
      *last = at;
      return *at;
    }
    Iterator& operator++() {
      ++at;
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++at;
      return old;
    }
    bool operator==(const Iterator& other) const { return at == other.at; }
    bool operator!=(const Iterator& other) const { return at != other.at; }
  };

  LineFinder(std::string_view text, const Place& target) : text_(text), target_(target) {}

  // 0 when the place was not reached.
  int Find() {
    const char* last = text_.data();
    last_ = &last;
    try {
      Json::sax_parse(Iterator{text_.data(), &last}, Iterator{text_.data() + text_.size(), &last},
                      this);
    } catch (const std::exception&) {
    }
    return line_;
  }

  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(number_integer_t) override { return Value(); }
  bool number_unsigned(number_unsigned_t) override { return Value(); }
  bool number_float(number_float_t, const string_t&) override { return Value(); }
  bool string(string_t&) override { return Value(); }
  bool binary(binary_t&) override { return Value(); }
  bool start_object(std::size_t) override { return Open(false); }
  bool key(string_t& name) override {
    if (frames_.empty()) return true;
    frames_.back().member = name;
    return !IsTarget(Step(name)) || Found();
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(true); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // An open object or array. Only whether it lies on the way to the target is kept, so that
  // deep nesting costs no more than its depth.
  struct Frame {
    bool array = false;
    bool onPath = false;  // its place is the start of the target's
    std::size_t next = 0;
    std::string member;  // the last member name read
  };

  // Whether the value or member named by step, in the innermost open frame, is the target.
  bool IsTarget(const Step& step) const {
    return !frames_.empty() && frames_.back().onPath && frames_.size() == target_.size() &&
           target_.back() == step;
  }
  // The step to a value that starts now, in the innermost open frame.
  Step NextStep() {
    Frame& frame = frames_.back();
    return frame.array ? Step(frame.next++) : Step(frame.member);
  }

  bool Value() {
    if (frames_.empty()) return !target_.empty() || Found();
    return !IsTarget(NextStep()) || Found();
  }
  bool Open(bool array) {
    Frame frame;
    frame.array = array;
    if (frames_.empty()) {
      if (target_.empty()) return Found();
      frame.onPath = true;
    } else {
      const Step step = NextStep();
      const std::size_t depth = frames_.size();
      if (frames_.back().onPath && depth == target_.size() && target_.back() == step) {
        return Found();
      }
      frame.onPath = frames_.back().onPath && depth < target_.size() && target_[depth - 1] == step;
    }
    frames_.push_back(std::move(frame));
    return true;
  }
  bool Close() {
    if (!frames_.empty()) frames_.pop_back();
    return true;
  }
  bool Found() {
    line_ = 1 + static_cast<int>(std::count(text_.data(), *last_, '\n'));
    return false;
  }

  std::string_view text_;
  const Place& target_;
  const char** last_ = nullptr;
  std::vector<Frame> frames_;
  int line_ = 0;
};

}  // namespace km_profile
