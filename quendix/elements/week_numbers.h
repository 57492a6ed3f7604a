#pragma once
// Collections of week or class-year numbers handed to the button grids, where only
// membership counts.

#include <quendix/elements/elements_component.h>

#include <concepts>
#include <ranges>
#include <set>

namespace quendix {

template <typename R>
concept WholeNumbers =
    std::ranges::input_range<R> && std::convertible_to < std::ranges::range_value_t<R>,
int > ;

template <WholeNumbers R>
std::set<int> toNumberSet(const R& numbers)
{
    std::set<int> result;
    for (const auto& number : numbers)
        result.insert(static_cast<int>(number));
    return result;
}

}  // namespace quendix
