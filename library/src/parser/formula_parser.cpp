#include "parser/formula_parser.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "core/deep_call.hpp"
#include "core/duration.hpp"
#include "core/fatal_error.hpp"
#include "core/number_text.hpp"
#include "core/text_escape.hpp"
#include "core/unicode_properties.hpp"
#include "core/utf8_decoder.hpp"

namespace wexla {

void parse_error_display(const ParseError& error, std::string& out) {
    out += "Parse error at position ";
    out += std::to_string(error.position);
    out += ": ";
    out += error.message;
}

std::string parse_error_text(const ParseError& error) {
    std::string out;
    parse_error_display(error, out);
    return out;
}

namespace {

bool is_identifier_start(const DecodedChar& c) {
    return c.valid && (c.code_point == U'_' || is_alphabetic(c.code_point));
}

bool is_identifier_continue(const DecodedChar& c) {
    return c.valid && (c.code_point == U'_' || is_alphabetic(c.code_point) || is_numeric(c.code_point));
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Recursive descent over a cursor into the UTF-8 text, one routine per
// precedence level, loosest first:
//   implication  := disjunction (("->" | "implies") disjunction)*   right-assoc
//   disjunction  := conjunction (("||" | "or") conjunction)*        left-assoc
//   conjunction  := until (("&&" | "and") until)*                   left-assoc
//   until        := primary (("U" | "until") interval primary)*     left-assoc
//   primary      := "!" primary | F/G interval "(" implication ")" | "not" ...
//                 | "true" | "false" | comparison | "(" implication ")"
// Every routine skips white space before it looks at the text, and every
// error is reported at the cursor after that white space unless noted.
// `pos_` always stands at the start of a character.
//
// A failing routine records its error in `error_` and returns null (or an
// empty optional, or false); the caller passes the failure straight up, and
// the nodes built so far are freed on the way. Keeping the error out of the
// return values keeps the frames of the recursive routines small: each
// nesting level costs a handful of them.
class FormulaParser {
public:
    explicit FormulaParser(std::string_view input) : input_(input) {}

    std::expected<FormulaDefinition, ParseError> parse() {
        FormulaBox formula = parse_implication();
        if (!formula) return std::unexpected(std::move(*error_));
        skip_whitespace();
        if (pos_ < input_.size()) {
            std::string message = "Unexpected trailing characters: '";
            message += input_.substr(pos_);  // verbatim, no escapes
            message += '\'';
            fail(std::move(message));
            return std::unexpected(std::move(*error_));
        }
        return std::move(*formula);
    }

private:
    // Levels 1 and 2: a chain of disjunctions joined by "->" or "implies",
    // folded to the right (a -> b -> c is a -> (b -> c)). Reading the chain in
    // a loop rather than by recursion keeps long chains off the stack.
    FormulaBox parse_implication() {
        std::vector<FormulaBox> operands;
        for (;;) {
            FormulaBox disjunction = parse_conjunction();
            if (!disjunction) return nullptr;
            while (consume_symbol("||") || consume_keyword("or")) {
                FormulaBox right = parse_conjunction();
                if (!right) return nullptr;
                disjunction = make_formula(formula::Or{std::move(disjunction), std::move(right)});
            }
            operands.push_back(std::move(disjunction));
            if (!consume_symbol("->") && !consume_keyword("implies")) break;
        }
        FormulaBox result = std::move(operands.back());
        operands.pop_back();
        while (!operands.empty()) {
            result = make_formula(formula::Implies{std::move(operands.back()), std::move(result)});
            operands.pop_back();
        }
        return result;
    }

    // Level 3.
    FormulaBox parse_conjunction() {
        FormulaBox left = parse_until();
        if (!left) return nullptr;
        while (consume_symbol("&&") || consume_keyword("and")) {
            FormulaBox right = parse_until();
            if (!right) return nullptr;
            left = make_formula(formula::And{std::move(left), std::move(right)});
        }
        return left;
    }

    // Level 4. Only the "U" or "until" is consumed here: the "[" that must
    // touch it is the interval's.
    FormulaBox parse_until() {
        FormulaBox left = parse_primary();
        if (!left) return nullptr;
        for (;;) {
            skip_whitespace();
            const std::string_view rest = input_.substr(pos_);
            if (rest.starts_with("U[")) {
                pos_ += 1;
            } else if (rest.starts_with("until[")) {
                pos_ += 5;
            } else {
                return left;
            }
            const std::optional<TimeInterval> interval = parse_interval();
            if (!interval) return nullptr;
            FormulaBox right = parse_primary();
            if (!right) return nullptr;
            left = make_formula(formula::Until{std::move(left), std::move(right), *interval});
        }
    }

    // Level 5. Every nesting of the grammar ("!", "not", F, G, parentheses)
    // passes through here, so this is where depth is counted and limited.
    FormulaBox parse_primary() {
        skip_whitespace();
        if (depth_ >= kMaxNestingDepth) return fail_too_deep();
        ++depth_;
        FormulaBox result = parse_primary_at_depth();
        --depth_;
        return result;
    }

    FormulaBox parse_primary_at_depth() {
        if (peek_is('!')) {
            ++pos_;
            FormulaBox child = parse_primary();
            if (!child) return nullptr;
            return make_formula(formula::Not{std::move(child)});
        }

        const std::size_t identifier_start = pos_;
        const std::optional<std::string_view> word = parse_identifier();
        if (!word) {
            error_.reset();  // not a word: try a parenthesised formula instead
            return parse_parenthesized();
        }

        const bool eventually = *word == "F" || *word == "eventually";
        if (eventually || *word == "G" || *word == "globally") {
            const std::optional<TimeInterval> interval = parse_interval();
            if (!interval) return nullptr;
            FormulaBox child = parse_group();
            if (!child) return nullptr;
            if (eventually) return make_formula(formula::Eventually{std::move(child), *interval});
            return make_formula(formula::Always{std::move(child), *interval});
        }
        if (*word == "not") {
            skip_whitespace();
            FormulaBox child = peek_is('(') ? parse_group() : parse_primary();
            if (!child) return nullptr;
            return make_formula(formula::Not{std::move(child)});
        }
        if (*word == "true") return make_formula(formula::True{});
        if (*word == "false") return make_formula(formula::False{});
        return parse_comparison(*word, identifier_start);
    }

    // The rest of a primary that began with a signal name: an operator and a
    // constant or variable, desugared to the two strict comparisons. Never
    // inlined: its locals stay out of the recursive frames.
    [[gnu::noinline]] FormulaBox parse_comparison(std::string_view signal_text, std::size_t signal_start) {
        enum class Op { Equal, GreaterEqual, LessEqual, Greater, Less };
        skip_whitespace();
        const std::string_view rest = input_.substr(pos_);
        Op op{};
        if (rest.starts_with("==")) {
            op = Op::Equal;
        } else if (rest.starts_with(">=")) {
            op = Op::GreaterEqual;
        } else if (rest.starts_with("<=")) {
            op = Op::LessEqual;
        } else if (rest.starts_with(">")) {
            op = Op::Greater;
        } else if (rest.starts_with("<")) {
            op = Op::Less;
        } else {
            // No comparison follows: read the name again as the start of a
            // parenthesised formula, which reports it as an unexpected token.
            pos_ = signal_start;
            return parse_parenthesized();
        }
        pos_ += (op == Op::Greater || op == Op::Less) ? 1 : 2;
        const InternedName signal = intern_name(signal_text);

        // The right-hand side: "$name", a number, or a bare name (a variable).
        std::optional<double> constant;
        InternedName variable;
        skip_whitespace();
        if (peek_is('$')) {
            ++pos_;
            const std::optional<std::string_view> name = parse_identifier();
            if (!name) return nullptr;
            variable = intern_name(*name);
        } else {
            const std::size_t number_start = pos_;
            constant = parse_number();
            if (!constant) {
                error_.reset();  // not a number: a bare variable name
                pos_ = number_start;
                const std::optional<std::string_view> name = parse_identifier();
                if (!name) return nullptr;
                variable = intern_name(*name);
            }
        }

        auto greater = [&]() -> FormulaBox {
            if (constant) return make_formula(formula::GreaterThan{signal, *constant});
            return make_formula(formula::GreaterThanVar{signal, variable});
        };
        auto less = [&]() -> FormulaBox {
            if (constant) return make_formula(formula::LessThan{signal, *constant});
            return make_formula(formula::LessThanVar{signal, variable});
        };
        auto negated = [](FormulaBox f) { return make_formula(formula::Not{std::move(f)}); };
        switch (op) {
            case Op::Greater: return greater();
            case Op::Less: return less();
            case Op::GreaterEqual: return negated(less());
            case Op::LessEqual: return negated(greater());
            case Op::Equal: return make_formula(formula::And{negated(less()), negated(greater())});
        }
        std::unreachable();
    }

    // "(" implication ")"; parentheses make no node of their own.
    FormulaBox parse_group() {
        if (!expect_char('(')) return nullptr;
        FormulaBox inner = parse_implication();
        if (!inner || !expect_char(')')) return nullptr;
        return inner;
    }

    FormulaBox parse_parenthesized() {
        skip_whitespace();
        if (peek_is('(')) return parse_group();
        return fail_unexpected_token();
    }

    // "[" number "," number "]" in seconds. Both checks are made on the
    // parsed doubles and reported just after the "]"; a bound they pass but
    // that is 2^64 s or more aborts in seconds_to_duration.
    [[gnu::noinline]] std::optional<TimeInterval> parse_interval() {
        if (!expect_char('[')) return std::nullopt;
        const std::optional<double> start = parse_number();
        if (!start) return std::nullopt;
        skip_whitespace();
        if (!expect_char(',')) return std::nullopt;
        const std::optional<double> end = parse_number();
        if (!end || !expect_char(']')) return std::nullopt;

        if (*start < 0.0 || *end < 0.0) {  // -0 is not below zero
            fail("Time interval bounds must be non-negative");
            return std::nullopt;
        }
        if (*start > *end) {
            std::string message = "Invalid interval: start (";
            append_shortest_decimal(message, *start);
            message += ") > end (";
            append_shortest_decimal(message, *end);
            message += ')';
            fail(std::move(message));
            return std::nullopt;
        }
        const Duration start_time = seconds_to_duration(*start);
        const Duration end_time = seconds_to_duration(*end);
        return TimeInterval{start_time, end_time};
    }

    // The longest run of identifier characters; a view into the input.
    std::optional<std::string_view> parse_identifier() {
        skip_whitespace();
        const std::size_t start = pos_;
        auto c = peek_char();
        if (!c || !is_identifier_start(*c)) {
            fail("Expected identifier");
            return std::nullopt;
        }
        pos_ += c->length;
        while ((c = peek_char()) && is_identifier_continue(*c)) pos_ += c->length;
        return input_.substr(start, pos_ - start);
    }

    // ["-"] digits ["." [digits]] or ["-"] "." digits, with no exponent. The
    // sign and point taken before a failure are not given back.
    std::optional<double> parse_number() {
        skip_whitespace();
        const std::size_t start = pos_;
        if (peek_is('-')) ++pos_;
        const std::size_t integer_start = pos_;
        while (pos_ < input_.size() && is_ascii_digit(input_[pos_])) ++pos_;
        const std::string_view integer_digits = input_.substr(integer_start, pos_ - integer_start);
        std::size_t fraction_digits = 0;
        if (peek_is('.')) {
            ++pos_;
            while (pos_ < input_.size() && is_ascii_digit(input_[pos_])) {
                ++pos_;
                ++fraction_digits;
            }
        }
        if (integer_digits.empty() && fraction_digits == 0) {
            fail_at("Expected number", start);
            return std::nullopt;
        }

        // from_chars rounds to nearest, ties to even, and reads every form
        // taken above ("5.", ".5", "-.5"). Out of range it leaves the value
        // alone: without an exponent that means a nonzero integer part too big
        // for a double (an infinity) or a fraction below half the smallest
        // subnormal (a zero); both keep the sign.
        const char* first = input_.data() + start;
        const char* last = input_.data() + pos_;
        double value = 0.0;
        const auto [ptr, ec] = std::from_chars(first, last, value);
        if (ec == std::errc::result_out_of_range) {
            const bool overflow = integer_digits.find_first_not_of('0') != std::string_view::npos;
            value = overflow ? std::numeric_limits<double>::infinity() : 0.0;
            if (input_[start] == '-') value = -value;
        } else if (ec != std::errc() || ptr != last) {
            fatal("number conversion did not read the whole number text");  // the forms above always convert
        }
        return value;
    }

    // A word operator between operands, recognised only when no identifier
    // character follows it ("orx" is a name, not "or" and "x"). When it is not
    // there the cursor stays after the white space.
    bool consume_keyword(std::string_view keyword) {
        skip_whitespace();
        if (!input_.substr(pos_).starts_with(keyword)) return false;
        const std::size_t after = pos_ + keyword.size();
        if (after < input_.size() && is_identifier_continue(decode_utf8(input_, after))) return false;
        pos_ = after;
        return true;
    }

    // A symbol operator, matched as raw bytes; it needs no boundary.
    bool consume_symbol(std::string_view symbol) {
        skip_whitespace();
        if (!input_.substr(pos_).starts_with(symbol)) return false;
        pos_ += symbol.size();
        return true;
    }

    bool expect_char(char expected) {
        skip_whitespace();
        if (peek_is(expected)) {
            ++pos_;
            return true;
        }
        fail_expected(expected);
        return false;
    }

    void skip_whitespace() {
        while (auto c = peek_char()) {
            if (!c->valid || !is_white_space(c->code_point)) return;
            pos_ += c->length;
        }
    }

    // The character at the cursor, none at the end; the cursor stays.
    std::optional<DecodedChar> peek_char() const {
        if (pos_ >= input_.size()) return std::nullopt;
        return decode_utf8(input_, pos_);
    }

    // `ascii` is one byte below 0x80, which in UTF-8 is always a whole character.
    bool peek_is(char ascii) const { return pos_ < input_.size() && input_[pos_] == ascii; }

    // Error reporting. The message texts are built out of line so that the
    // recursive routines carry no string temporaries in their frames.

    void fail_at(std::string message, std::size_t position) { error_ = ParseError{std::move(message), position}; }
    void fail(std::string message) { fail_at(std::move(message), pos_); }

    [[gnu::noinline]] std::nullptr_t fail_too_deep() {
        fail("Formula nesting exceeds the maximum depth of " + std::to_string(kMaxNestingDepth));
        return nullptr;
    }

    // "Unexpected token: " and the next character, or end of input, in double quotes.
    [[gnu::noinline]] std::nullptr_t fail_unexpected_token() {
        std::string message = "Unexpected token: ";
        if (auto c = peek_char()) {
            append_quoted(message, input_.substr(pos_, c->length), '"');
        } else {
            append_quoted(message, "end of input", '"');
        }
        fail(std::move(message));
        return nullptr;
    }

    // "Expected '(', found None" or "... found Some('x')", the found character quoted.
    [[gnu::noinline]] void fail_expected(char expected) {
        std::string message = "Expected '";
        message += expected;
        message += "', found ";
        if (auto c = peek_char()) {
            message += "Some(";
            append_quoted(message, input_.substr(pos_, c->length), '\'');
            message += ')';
        } else {
            message += "None";
        }
        fail(std::move(message));
    }

    std::string_view input_;
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;  // primaries being read, innermost included
    std::optional<ParseError> error_;
};

}  // namespace

std::expected<FormulaDefinition, ParseError> parse_formula_text(std::string_view text) {
    // Every nested primary takes at least one byte of the text.
    const std::size_t levels = std::min(text.size(), kMaxNestingDepth);
    return deep_call(levels * kLevelStack.parse, [text] { return FormulaParser(text).parse(); });
}

}  // namespace wexla
