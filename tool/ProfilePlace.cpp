// The places of values in a Keyboard Manager profile as texts for messages.
#include "ProfilePlace.h"

#include <utility>

namespace km_profile {

std::string PlaceText(const Place& place) {
  std::string text;
  for (const Step& step : place) {
    if (const auto* name = std::get_if<std::string>(&step)) {
      if (!text.empty()) text += '.';
      text += *name;
    } else {
      // Piece by piece: GCC 12 warns falsely (-Wrestrict) of "literal" + std::string at -O3.
      text += '[';
      text += std::to_string(std::get<std::size_t>(step));
      text += ']';
    }
  }
  return text;
}

Place Down(Place place, Step step) {
  place.push_back(std::move(step));
  return place;
}

}  // namespace km_profile
