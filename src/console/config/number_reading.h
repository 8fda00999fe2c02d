// The two readings of a settings value that the configuration sanitizers
// share: as a whole number and as a real. Both accept the forms a person may
// have typed into the file (numbers as text, true/false) and refuse the rest.
#pragma once

#include <optional>
#include <string_view>

#include "lan_protocol/integer.h"
#include "lan_protocol/json_value.h"

namespace deskmora {

// An integer unchanged, a finite real truncated toward zero, true/false as
// 1/0, a text by the shared integer text rule (white space around, optional
// sign, decimal digits, single "_" between digits). Nothing for null, other
// texts (a fraction too), arrays, objects, NaN and the infinities.
std::optional<lan_protocol::Integer> read_whole_number(const lan_protocol::Value& value);

// Any number unchanged (an integer beyond the double range becomes an
// infinity), true/false as 1.0/0.0, a text by parse_real_text. Nothing for
// null, other texts, arrays and objects.
std::optional<double> read_real(const lan_protocol::Value& value);

// A decimal number written as text: white space around it (the shared set),
// an optional sign, ASCII digits with an optional fraction of one or more
// digits and an optional exponent ("1", "-2.5", "+0.25", "15e-1"), or the
// word infinity in any case with an optional sign. Magnitudes beyond the
// double range give an infinity, tiny ones zero. Nothing for anything else:
// "inf", "nan", ".5", "5.", "1_000", digits of other scripts, hexadecimal.
std::optional<double> parse_real_text(std::string_view text);

}  // namespace deskmora
