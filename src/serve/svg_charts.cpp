#include "serve/svg_charts.h"

#include <algorithm>
#include <array>

#include "serve/web_pages.h"

namespace serve {

namespace {

std::string number(double value) { return std::to_string(static_cast<long>(value + 0.5)); }

// Band 0 is below 0, band 1 is 0-9, ..., band 10 is 90-99, band 11 is 100 and above.
std::size_t band_of(int score) {
  if (score < 0) return 0;
  return static_cast<std::size_t>(std::min(score / 10 + 1, 11));
}

const std::array<const char*, 12> band_names = {"<0",    "0-9",   "10-19", "20-29", "30-39", "40-49",
                                                "50-59", "60-69", "70-79", "80-89", "90-99", "100+"};

}  // namespace

std::string score_histogram_svg(const std::map<int, int>& scores) {
  std::array<int, band_names.size()> counts{};
  for (const auto& [score, learners] : scores) counts[band_of(score)] += learners;
  const int tallest = std::max(1, *std::max_element(counts.begin(), counts.end()));
  constexpr double width = 48, height = 160, top = 20, bottom = 40;
  std::string svg =
      "<svg class=\"histogram\" role=\"img\" aria-label=\"Scores of the class\" xmlns=\"http://www.w3.org/2000/svg\" "
      "width=\"" +
      number(width * counts.size()) + "\" height=\"" + number(top + height + bottom) + "\" viewBox=\"0 0 " +
      number(width * counts.size()) + " " + number(top + height + bottom) + "\">";
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const double bar = height * counts[i] / tallest, x = width * static_cast<double>(i);
    // The bands below 70 are poor: their columns are drawn in the warning colour.
    const char* fill = i < 8 ? "#c0392b" : "#2e86c1";
    svg += "<rect x=\"" + number(x + 4) + "\" y=\"" + number(top + height - bar) + "\" width=\"" + number(width - 8) +
           "\" height=\"" + number(bar) + "\" fill=\"" + fill + "\"><title>" + band_names[i] + ": " +
           std::to_string(counts[i]) + "</title></rect>";
    if (counts[i])
      svg += "<text x=\"" + number(x + width / 2) + "\" y=\"" + number(top + height - bar - 4) +
             "\" text-anchor=\"middle\" font-size=\"12\">" + std::to_string(counts[i]) + "</text>";
    svg += "<text x=\"" + number(x + width / 2) + "\" y=\"" + number(top + height + 16) +
           "\" text-anchor=\"middle\" font-size=\"11\">" + band_names[i] + "</text>";
  }
  return svg + "</svg>";
}

std::string order_bars_svg(const std::vector<records::OrderStat>& orders, std::size_t most) {
  const std::size_t shown = std::min(most, orders.size());
  constexpr double label = 320, length = 300, row = 22;
  std::string svg =
      "<svg class=\"orders\" role=\"img\" aria-label=\"Orders given by the class\" "
      "xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      number(label + length + 60) + "\" height=\"" + number(row * static_cast<double>(shown) + 4) +
      "\" viewBox=\"0 0 " + number(label + length + 60) + " " + number(row * static_cast<double>(shown) + 4) + "\">";
  for (std::size_t i = 0; i < shown; ++i) {
    const auto& order = orders[i];
    const double share = order.learners ? static_cast<double>(order.learners_gave) / order.learners : 0;
    const double y = row * static_cast<double>(i);
    const std::string text = html_escaped(order.text.empty() ? order.key.back() : order.text);
    svg += "<text x=\"" + number(label - 6) + "\" y=\"" + number(y + 15) + "\" text-anchor=\"end\" font-size=\"12\">" +
           text + "</text>";
    svg += "<rect x=\"" + number(label) + "\" y=\"" + number(y + 3) + "\" width=\"" + number(length * share) +
           "\" height=\"" + number(row - 6) + "\" fill=\"" + (order.helped() ? "#2e86c1" : "#c0392b") + "\"><title>" +
           text + ": " + std::to_string(order.learners_gave) + " of " + std::to_string(order.learners) +
           "</title></rect>";
    svg += "<text x=\"" + number(label + length * share + 6) + "\" y=\"" + number(y + 15) + "\" font-size=\"12\">" +
           std::to_string(order.learners_gave) + "/" + std::to_string(order.learners) + "</text>";
  }
  return svg + "</svg>";
}

}  // namespace serve
