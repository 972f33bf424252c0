#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace brenmoor::bench {

// What a benchmark prints of a figure measured again and again: its values
// in order.
class Timings {
 public:
  explicit Timings(std::vector<double> values) : sorted_(std::move(values)) {
    std::sort(sorted_.begin(), sorted_.end());
  }

  double Least() const { return sorted_.front(); }
  double Most() const { return sorted_.back(); }
  // The middle value; of an even count, the upper of the two.
  double Median() const { return sorted_[sorted_.size() / 2]; }
  // The value a share `p` (0 to 1) of the way from the least to the most.
  double At(double p) const { return sorted_[static_cast<std::size_t>(p * static_cast<double>(sorted_.size() - 1))]; }

 private:
  std::vector<double> sorted_;
};

}  // namespace brenmoor::bench
