// The reader of analysers' exports: fixtures in the layouts of analysers
// give the records of the same bare pairs, lines split between buffers, the
// places and texts of errors, numbers as std::from_chars reads them,
// falling frequencies, pipes and standard input, and read errors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "spectrum/table_reader.hpp"

namespace tarnwick {
namespace {

using Pairs = std::vector<std::pair<double, double>>;

// The UTF-8 byte-order mark.
const std::string kMark = "\xEF\xBB\xBF";

// The text in a memory file (a regular file to fstat), read from its start.
Result<TableRecords> readText(std::string_view text, const TableOptions& options = {},
                              std::size_t bufferSize = kTableBufferSize) {
    const int descriptor = ::memfd_create("table", MFD_CLOEXEC);
    EXPECT_GE(descriptor, 0);
    EXPECT_EQ(::write(descriptor, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    EXPECT_EQ(::lseek(descriptor, 0, SEEK_SET), 0);
    Result<TableRecords> result = readTable(descriptor, options, bufferSize);
    ::close(descriptor);
    return result;
}

// The text written into a pipe `piece` bytes at a time by another thread,
// so that reads return parts of lines and of numbers.
Result<TableRecords> readThroughPipe(std::string_view text, std::size_t piece,
                                     const TableOptions& options = {},
                                     std::size_t bufferSize = kTableBufferSize) {
    std::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    std::thread writer([&text, piece, input = ends[1]] {
        for (std::size_t offset = 0; offset < text.size(); offset += piece) {
            const std::size_t size = std::min(piece, text.size() - offset);
            if (::write(input, text.data() + offset, size) != static_cast<ssize_t>(size)) {
                break;
            }
        }
        ::close(input);
    });
    Result<TableRecords> result = readTable(ends[0], options, bufferSize);
    ::close(ends[0]);
    writer.join();
    return result;
}

double fromChars(std::string_view text) {
    double value = 0.0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_TRUE(read.ec == std::errc() && read.ptr == text.data() + text.size()) << text;
    return value;
}

std::vector<std::uint64_t> bitsOf(const std::vector<double>& values) {
    std::vector<std::uint64_t> bits;
    for (const double value : values) {
        bits.push_back(std::bit_cast<std::uint64_t>(value));
    }
    return bits;
}

// The records, or a failure naming the error.
const TableRecords& recordsOf(const Result<TableRecords>& result) {
    static const TableRecords none;
    if (!result) {
        ADD_FAILURE() << "unexpected error " << errorText(result.error());
        return none;
    }
    return *result;
}

// Same bits for every frequency and magnitude, in order.
void expectRecords(const Result<TableRecords>& result, const Pairs& pairs) {
    const TableRecords& records = recordsOf(result);
    std::vector<double> freq;
    std::vector<double> amp;
    for (const auto& [f, a] : pairs) {
        freq.push_back(f);
        amp.push_back(a);
    }
    EXPECT_EQ(bitsOf(records.freq), bitsOf(freq));
    EXPECT_EQ(bitsOf(records.amp), bitsOf(amp));
}

// The three records of every analyser fixture, as bare pairs read them.
const Pairs& seatPairs() {
    static const Pairs pairs{{fromChars("0.5"), fromChars("0.0123")},
                             {fromChars("0.63"), fromChars("1.45e-2")},
                             {fromChars("0.8"), fromChars("0.0211")}};
    return pairs;
}

struct FixtureCase {
    const char* label;
    std::string text;
    TableOptions options;
    std::uint64_t headerLines;
};

std::vector<FixtureCase> analyserFixtures() {
    TableOptions commas;
    commas.decimalComma = true;
    TableOptions thirdColumn;
    thirdColumn.magnitudeColumn = 3;
    TableOptions swapped;
    swapped.frequencyColumn = 2;
    swapped.magnitudeColumn = 1;
    TableOptions skipTwo;
    skipTwo.skipLines = 2;
    TableOptions footerTwo;
    footerTwo.skipFooter = 2;
    return {
        {"bare pairs", "0.5 0.0123\n0.63 1.45e-2\n0.8 0.0211\n", {}, 0},
        {"csv with header",
         "Frequency [Hz],Acceleration [m/s^2]\n0.5,0.0123\n0.63,1.45e-2\n0.8,0.0211\n",
         {},
         1},
        {"semicolons, decimal commas, CR LF",
         "Frequenz [Hz];Beschleunigung [m/s\xC2\xB2]\r\n0,5;0,0123\r\n0,63;1,45e-2\r\n0,8;0,0211\r\n", commas,
         1},
        {"decimal commas, tabs", "0,5\t0,0123\n0,63\t1,45E-2\n0,8\t0,0211\n", commas, 0},
        {"four tab columns, read 1 and 3",
         "f [Hz]\tx\ty\tz\n0.5\t9\t0.0123\t7\n0.63\t9\t1.45e-2\t7\n0.8\t9\t0.0211\t7\n", thirdColumn, 1},
        {"byte-order mark, CR LF",
         "\xEF\xBB\xBF"
         "Frequency,Level\r\n0.5,0.0123\r\n0.63,1.45e-2\r\n0.8,0.0211\r\n",
         {},
         1},
        {"byte-order mark before data", kMark + "0.5,0.0123\n0.63,1.45e-2\n0.8,0.0211", {}, 0},
        {"comments and empty lines everywhere",
         "# exported by an analyser\n\nSerial;42\n  # indented comment\nf;a\n \t \n0.5;0.0123\n# "
         "mid\n\n0.63;1.45e-2\n   \n0.8;0.0211\n\n# end\n",
         {},
         2},
        {"lone CR line ends", "f,a\r0.5,0.0123\r\r0.63,1.45e-2\r0.8,0.0211\r", {}, 1},
        {"blanks around and between", "  0.5    0.0123  \n\t0.63\t \t1.45e-2\t\n 0.8 , 0.0211 ;\n", {}, 0},
        {"no line end after the last", "0.5,0.0123\n0.63,1.45e-2\n0.8,0.0211", {}, 0},
        {"signs and a leading point", "+0.5,+.0123\n+0.63,1.45e-2\n0.8,+0.0211\n", {}, 0},
        {"columns swapped", "a,f\n0.0123,0.5\n1.45e-2,0.63\n0.0211,0.8\n", swapped, 1},
        {"columns after the two are not looked at",
         "0.5,0.0123,x\n0.63,1.45e-2,,;\n0.8,0.0211,inf,nan\n",
         {},
         0},
        {"a note after the columns, or a column with a comma",
         "0.5,0.0123 note, x\n0.63;1.45e-2;7,5\n0.8 0.0211; 1,2\n",
         {},
         0},
        {"every field quoted",
         "\"Frequency\",\"Level\"\n\"0.5\",\"0.0123\"\n\"0.63\",\"1.45e-2\"\n\"0.8\",\"0.0211\"\n",
         {},
         1},
        {"quoted decimal commas, separated by commas",
         "\"f\",\"a\"\r\n\"0,5\",\"0,0123\"\r\n\"0,63\",\"1,45e-2\"\r\n\"0,8\" , \"0,0211\"\r\n", commas, 1},
        {"quoted and bare fields, blanks inside the quotes, a quoted note",
         "0.5;\" 0.0123 \"\n\"0.63\";1.45e-2\n\"0.8\";\"0.0211\";\"a \"\"b\"\"; c\"\n",
         {},
         0},
        {"lines of notes skipped, one starting with a number",
         "0.25 Hz resolution\n12 averages\nf,a\n"
         "0.5,0.0123\n0.63,1.45e-2\n0.8,0.0211\n",
         skipTwo, 1},
        {"a footer of totals and an end mark, empty lines after it",
         "f;a\n0.5;0.0123\n0.63;1.45e-2\n0.8;0.0211\nLin;0.0292\n\nEOF\n\n", footerTwo, 1},
    };
}

TEST(TableReader, AnalyserFixturesGiveTheRecordsOfTheBarePairs) {
    for (const FixtureCase& row : analyserFixtures()) {
        SCOPED_TRACE(row.label);
        const Result<TableRecords> result = readText(row.text, row.options);
        expectRecords(result, seatPairs());
        EXPECT_EQ(recordsOf(result).headerLines, row.headerLines);
        EXPECT_EQ(recordsOf(result).firstFallingLine, 0u);
    }
}

TEST(TableReader, LinesSplitAtEveryBufferEndReadAlike) {
    // Every line of the fixture fits a buffer of 41 bytes, the length of
    // the line with the 38-digit number.
    const std::string text =
        "\xEF\xBB\xBF"
        "Frequency [Hz];Acceleration [m/s^2]\r\n# comment\r\n\r\n"
        "0.5;0.0123\r\n0.63 ; 1.45e-2\r0.8;0.0211\n"
        "1;0.1234567890123456789012345678901234567\r\n1.25;1e-400\r\n2;3";
    const Pairs pairs{{0.5, fromChars("0.0123")},
                      {fromChars("0.63"), fromChars("1.45e-2")},
                      {fromChars("0.8"), fromChars("0.0211")},
                      {1.0, fromChars("0.1234567890123456789012345678901234567")},
                      {1.25, 0.0},
                      {2.0, 3.0}};
    for (std::size_t bufferSize = 41; bufferSize <= text.size() + 1; ++bufferSize) {
        SCOPED_TRACE("buffer of " + std::to_string(bufferSize) + " bytes");
        const Result<TableRecords> whole = readText(text, {}, bufferSize);
        expectRecords(whole, pairs);
        EXPECT_EQ(recordsOf(whole).headerLines, 1u);
        for (const std::size_t piece : {1u, 2u, 3u, 7u}) {
            SCOPED_TRACE("pipe writes of " + std::to_string(piece) + " bytes");
            expectRecords(readThroughPipe(text, piece, {}, bufferSize), pairs);
        }
    }
}

TEST(TableReader, AnErrorAfterSplitLinesNamesItsLine) {
    // Lines 1 to 5 end in all three ways; line 6 is wrong.
    const std::string text = "f,a\r\n1,2\r3,4\n\r\n5,6\r\n7,x8\r\n";
    for (std::size_t bufferSize = 6; bufferSize <= text.size() + 1; ++bufferSize) {
        SCOPED_TRACE("buffer of " + std::to_string(bufferSize) + " bytes");
        for (const std::size_t piece : {1u, 2u, 64u}) {
            SCOPED_TRACE("pipe writes of " + std::to_string(piece) + " bytes");
            const Result<TableRecords> result = readThroughPipe(text, piece, {}, bufferSize);
            ASSERT_FALSE(result);
            const Error& error = result.error();
            EXPECT_EQ(error.line, 6u);
            EXPECT_EQ(error.column, 3u);
            EXPECT_EQ(error.text, "expected a number in column 2, found 'x8'");
        }
    }
}

struct BadCase {
    const char* label;
    std::string text;
    TableOptions options;
    std::size_t bufferSize;
    std::uint64_t line;
    std::uint64_t column;
    std::string message;
};

TEST(TableReader, BadInputsNameTheirLineColumnAndText) {
    TableOptions commas;
    commas.decimalComma = true;
    TableOptions thirdColumn;
    thirdColumn.magnitudeColumn = 3;
    TableOptions noColumn;
    noColumn.frequencyColumn = 0;
    TableOptions frequencyThird;
    frequencyThird.frequencyColumn = 3;
    frequencyThird.magnitudeColumn = 1;
    const std::size_t big = kTableBufferSize;
    const std::string fortyFour(44, 'x');
    // 39 ASCII bytes, then "é" (2 bytes) across the cut at 40.
    const std::string accent = std::string(39, 'a') + "\xC3\xA9" + "bc";
    // The hint of text on the first data line, which may be a line of notes.
    const std::string firstLine = "; if line 1 is no data line, --skip-lines 1 skips it";
    const std::vector<BadCase> rows{
        {"word after the data began",
         "f,a\n0.5,0.1\n0.63,abc\n",
         {},
         big,
         3,
         6,
         "expected a number in column 2, found 'abc'"},
        {"text line after the data",
         "0.5,0.1\nEnd of data\n",
         {},
         big,
         2,
         1,
         "expected a number in column 1, found 'End'; if this last line is a total or an end mark, "
         "--skip-footer 1 ignores it"},
        {"first data line with a bad magnitude",
         "f,a\n0.5 abc\n",
         {},
         big,
         2,
         5,
         "expected a number in column 2, found 'abc'; if line 2 is no data line, --skip-lines 2 skips it and "
         "the lines before it"},
        {"number run into text",
         "0.5,0.1\n0.6,1.5mm\n",
         {},
         big,
         2,
         5,
         "expected a number in column 2, found '1.5mm'"},
        {"exponent without digits", "0.5,1e\n", {}, big, 1, 5, "expected a number in column 2, found '1e'"},
        {"hexadecimal", "0.5,0x1p3\n", {}, big, 1, 5, "expected a number in column 2, found '0x1p3'"},
        {"two signs", "0.5,+-1\n", {}, big, 1, 5, "expected a number in column 2, found '+-1'"},
        {"empty field between commas",
         "0.5,,0.2\n",
         {},
         big,
         1,
         5,
         "expected a number in column 2, found ''"},
        {"point with decimal commas", "0,5;0.1\n", commas, big, 1, 5,
         "expected a number in column 2, found '0.1'"},
        {"too few columns", "0.5,0.1\n0.63\n", {}, big, 2, 5, "line has 1 column, column 2 was asked for"},
        {"too few columns, trailing blanks",
         "0.5 0.1\n0.63   \r\n",
         {},
         big,
         2,
         8,
         "line has 1 column, column 2 was asked for"},
        {"two columns, third asked for", "0.5\t7\t0.1\n0.63\t7\n", thirdColumn, big, 2, 7,
         "line has 2 columns, column 3 was asked for"},
        {"frequency column missing on a later line", "1,2,3\n4,5\n", frequencyThird, big, 2, 4,
         "line has 2 columns, column 3 was asked for"},
        {"overflow", "0.5,0.1\n1e999,0.2\n", {}, big, 2, 1, "value out of range: '1e999'"},
        {"negative overflow", "0.5,-2e308\n", {}, big, 1, 5, "value out of range: '-2e308'"},
        {"inf", "0.5,inf\n", {}, big, 1, 5, "inf is not a measurement: 'inf'"},
        {"infinity as frequency of the first line",
         "f,a\n-Infinity,1\n",
         {},
         big,
         2,
         1,
         "inf is not a measurement: '-Infinity'"},
        {"nan", "0.5,+NaN\n", {}, big, 1, 5, "nan is not a measurement: '+NaN'"},
        {"the first bad field of the line", "1,2,3\nabc,def\n", frequencyThird, big, 2, 1,
         "expected a number in column 1, found 'abc'"},
        {"bad magnitude before the frequency", "x,2,3\n", frequencyThird, big, 1, 1,
         "expected a number in column 1, found 'x'" + firstLine},
        {"long field cut",
         "0.5," + fortyFour + "\n",
         {},
         big,
         1,
         5,
         "expected a number in column 2, found '" + std::string(40, 'x') + "...'" + firstLine},
        {"cut before a UTF-8 character",
         "0.5;" + accent + "\n",
         {},
         big,
         1,
         5,
         "expected a number in column 2, found '" + std::string(39, 'a') + "...'" + firstLine},
        {"columns after the byte-order mark",
         kMark + "0.5,x\n",
         {},
         big,
         1,
         5,
         "expected a number in column 2, found 'x'" + firstLine},
        {"lines of lone CR",
         "0.5,0.1\r0.6,0.2\r\r0.7,bad\r",
         {},
         big,
         4,
         5,
         "expected a number in column 2, found 'bad'"},
        {"line longer than the buffer",
         "0.5,0.1\n12345678901234567,1\n",
         {},
         16,
         2,
         17,
         "line is longer than 16 bytes"},
        {"columns numbered from 0", "0.5,0.1\n", noColumn, big, 0, 0, "columns are numbered from 1"},
        // Decimal commas read without decimalComma: the comma stands beside
        // another separator, on the quick way and on the general one.
        {"decimal commas and semicolons",
         "Frequenz;Pegel\r\n1,5;0,002\r\n",
         {},
         big,
         2,
         4,
         "a comma and a semicolon both separate columns; if the comma is the decimal point, give "
         "--decimal-comma"},
        {"decimal commas and tabs, a later line",
         "0.5\t0.1\n1,5\t0,002\n",
         {},
         big,
         2,
         4,
         "a comma and a tab both separate columns; if the comma is the decimal point, give --decimal-comma"},
        {"a whole frequency, then a decimal comma",
         "1 0,002\n",
         {},
         big,
         1,
         4,
         "a comma and a blank both separate columns; if the comma is the decimal point, give "
         "--decimal-comma"},
        {"decimal commas, columns 1 and 3", "1,5;7;0,002\n", thirdColumn, big, 1, 4,
         "a comma and a semicolon both separate columns; if the comma is the decimal point, give "
         "--decimal-comma"},
    };
    for (const BadCase& row : rows) {
        SCOPED_TRACE(row.label);
        const Result<TableRecords> result = readText(row.text, row.options, row.bufferSize);
        ASSERT_FALSE(result);
        const Error& error = result.error();
        EXPECT_EQ(error.line, row.line);
        EXPECT_EQ(error.column, row.column);
        EXPECT_EQ(error.text, row.message);
        EXPECT_EQ(error.systemError, 0);
        EXPECT_EQ(error.file, "");
    }
}

TEST(TableReader, HeadersCommentsAndEmptyFiles) {
    struct Row {
        const char* label;
        std::string text;
        std::size_t records;
        std::uint64_t headerLines;
    };
    const std::vector<Row> rows{
        {"empty file", "", 0, 0},
        {"byte-order mark only", "\xEF\xBB\xBF", 0, 0},
        {"blank lines only", "\n \r\n\t\r", 0, 0},
        {"header only", "Frequency,Level\nHz,m/s2\n", 0, 2},
        {"header, comments and empty lines", "# a\nf,a\n\n# b\nHz,m/s2\n1,2\n", 1, 2},
        // A header line may start with a number if its frequency field is
        // not one in full.
        {"header starting with digits", "1/3 octave,level\n2026-12-12,10:00\n1,2\n", 1, 2},
        {"header with too few columns is still a header", "Spectrum\n1,2\n", 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const Result<TableRecords> result = readText(row.text);
        EXPECT_EQ(recordsOf(result).freq.size(), row.records);
        EXPECT_EQ(recordsOf(result).amp.size(), row.records);
        EXPECT_EQ(recordsOf(result).headerLines, row.headerLines);
    }
}

TEST(TableReader, CommentLongerThanTheBufferIsSkipped) {
    const std::string comment = "# " + std::string(100, 'c');
    for (const char* lineEnd : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(lineEnd[0] == '\n' ? "LF" : lineEnd[1] == '\n' ? "CR LF" : "CR");
        for (std::size_t bufferSize = 8; bufferSize <= 20; ++bufferSize) {
            SCOPED_TRACE("buffer of " + std::to_string(bufferSize) + " bytes");
            const std::string text =
                "1,2" + std::string(lineEnd) + comment + lineEnd + "3,4" + lineEnd + "5,x";
            const Result<TableRecords> result = readText(text, {}, bufferSize);
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().line, 4u);
        }
    }
}

TEST(TableReader, NumbersReadAsFromCharsReadsThem) {
    // Hard cases: ties and near-ties of the last bit, more than 19 digits,
    // the fast path's edges, subnormals, the largest double.
    const std::vector<std::string> numbers{
        "0",
        "-0",
        "0.1",
        "9007199254740993",
        "9007199254740992.5",
        "1.00000000000000011102230246251565404236316680908203125",
        "1.00000000000000011102230246251565404236316680908203124",
        "1.00000000000000011102230246251565404236316680908203126",
        "7.2057594037927933e16",
        "123456789012345678901234567890",
        "0.000000000000000000000000000000000000001234567890123456789",
        "1e22",
        "1e23",
        "8.98846567431158e307",
        "1.7976931348623157e308",
        "2.2250738585072011e-308",
        "2.2250738585072014e-308",
        "4.9406564584124654e-324",
        "1e-320",
        "3.14159265358979323846264338327950288419716939937510",
        "5e-1",
        "5.",
        ".5",
        "-.5e+3",
        "12345.678901E-3",
        "0.000123456789",
        "999999.999",
    };
    TableOptions commas;
    commas.decimalComma = true;
    for (const std::string& number : numbers) {
        SCOPED_TRACE(number);
        const double expected = fromChars(number);
        expectRecords(readText("1," + number + "\n" + number + ",1\n"), {{1.0, expected}, {expected, 1.0}});
        std::string withComma = number;
        std::replace(withComma.begin(), withComma.end(), '.', ',');
        expectRecords(readText("1;" + withComma + "\n" + withComma + "\t1\n", commas),
                      {{1.0, expected}, {expected, 1.0}});
    }
}

TEST(TableReader, RandomNumbersReadAsFromCharsReadsThem) {
    // 20000 doubles: random bit patterns in exponent notation with 3 to 17
    // significant digits and in shortest notation, and values below 2^50
    // in fixed notation with 3 to 17 decimals.
    std::mt19937_64 generator(2631);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::string text;
    std::vector<std::string> written;
    for (int k = 0; k < 20000; ++k) {
        double value = 0.0;
        do {
            value = std::bit_cast<double>(generator());
        } while (!std::isfinite(value));
        char number[400];
        const int digits = 3 + k % 15;
        std::to_chars_result end{};
        switch (k % 3) {
            case 0:
                end = std::to_chars(number, number + sizeof number, value, std::chars_format::scientific,
                                    digits - 1);
                break;
            case 1:
                end = std::to_chars(number, number + sizeof number, std::ldexp(unit(generator), k % 50),
                                    std::chars_format::fixed, digits);
                break;
            default:
                end = std::to_chars(number, number + sizeof number, value);
                break;
        }
        written.emplace_back(number, end.ptr);
        text += "1," + written.back() + "\n";
    }
    const Result<TableRecords> result = readText(text, {}, 4096);
    const TableRecords& records = recordsOf(result);
    ASSERT_EQ(records.amp.size(), written.size());
    for (std::size_t k = 0; k < written.size(); ++k) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(records.amp[k]),
                  std::bit_cast<std::uint64_t>(fromChars(written[k])))
            << written[k];
    }
}

TEST(TableReader, TooSmallForADoubleIsTheNearestDouble) {
    // std::from_chars calls these out of range; the reader keeps the nearest
    // double, zero of the number's sign below the least subnormal.
    expectRecords(readText("1,1e-400\n2,-1e-400\n3,2e-324\n4,3e-324\n5,1e-310\n"),
                  {{1.0, 0.0},
                   {2.0, -0.0},
                   {3.0, 0.0},
                   {4.0, std::numeric_limits<double>::denorm_min()},
                   {5.0, 1e-310}});
}

TEST(TableReader, NamesTheFirstLineWhereTheFrequencyFalls) {
    struct Row {
        const char* label;
        std::string text;
        std::uint64_t firstFallingLine;
    };
    const std::vector<Row> rows{
        {"rising", "f,a\n1,1\n2,1\n3,1\n", 0},
        {"equal is not falling", "1,1\n1,2\n2,1\n", 0},
        {"falls on a file line after a header and comments", "f,a\n# c\n1,1\n\n2,1\n1.5,1\n1,1\n", 6},
        {"only the first fall", "5,1\n4,1\n3,1\n", 2},
        {"negative zero after zero", "0,1\n-0,1\n", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(recordsOf(readText(row.text)).firstFallingLine, row.firstFallingLine);
    }
    // Records stay in the order of the file.
    expectRecords(readText("5,1\n4,2\n6,3\n"), {{5.0, 1.0}, {4.0, 2.0}, {6.0, 3.0}});
}

// A long table whose text does not fit one buffer, with its records.
std::pair<std::string, Pairs> longTable(int lines) {
    std::string text = "Frequency [Hz],Acceleration [m/s^2]\r\n";
    Pairs pairs;
    for (int k = 1; k <= lines; ++k) {
        const std::string freq = std::to_string(k) + "." + std::to_string(k % 1000);
        const std::string amp = "1." + std::to_string(1000000 + k) + "e-" + std::to_string(k % 7);
        text += freq + "," + amp + "\r\n";
        pairs.emplace_back(fromChars(freq), fromChars(amp));
    }
    return {text, pairs};
}

TEST(TableReader, ReadsAPipeAndStandardInputLikeAFile) {
    const auto [text, pairs] = longTable(50000);
    expectRecords(readText(text, {}, 4096), pairs);
    expectRecords(readThroughPipe(text, 65536, {}, 4096), pairs);
    expectRecords(readThroughPipe(text, 1000), pairs);

    // Standard input: a pipe put in place of descriptor 0 for the read.
    const int savedInput = ::dup(0);
    ASSERT_GE(savedInput, 0);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::dup2(ends[0], 0), 0);
    ::close(ends[0]);
    std::thread writer([&text = text, input = ends[1]] {
        const ssize_t written = ::write(input, text.data(), text.size());
        EXPECT_EQ(written, static_cast<ssize_t>(text.size()));
        ::close(input);
    });
    const Result<TableRecords> result = readTable(0, {});
    writer.join();
    ASSERT_EQ(::dup2(savedInput, 0), 0);
    ::close(savedInput);
    expectRecords(result, pairs);
}

TEST(TableReader, ReadErrorsGiveTheSystemsReason) {
    const int directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    const Result<TableRecords> fromDirectory = readTable(directory, {});
    ::close(directory);
    ASSERT_FALSE(fromDirectory);
    const Error& error = fromDirectory.error();
    EXPECT_EQ(error.systemError, EISDIR);
    EXPECT_EQ(error.text, "cannot read: Is a directory");
    EXPECT_EQ(error.line, 0u);
    EXPECT_EQ(error.column, 0u);

    const Result<TableRecords> closed = readTable(-1, {});
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().systemError, EBADF);
    EXPECT_EQ(closed.error().text, "cannot read: Bad file descriptor");
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// Keeps every batch, and gives back storage of its own in place of the
// records, as a sink that takes them does.
class KeptBatches final : public TableBatchSink {
public:
    void records(std::vector<double>& freq, std::vector<double>& amp) override {
        sizes.push_back(freq.size());
        for (std::size_t i = 0; i < freq.size(); ++i) {
            pairs.emplace_back(freq[i], amp[i]);
        }
        std::vector<double> storage(7, -1.0);  // stale contents the reader must drop
        freq.swap(storage);
        storage.assign(3, -1.0);
        amp.swap(storage);
    }
    Pairs pairs;
    std::vector<std::size_t> sizes;
};

// Read in batches, a table gives readTable's records, header lines, first
// falling line and errors, a batch after each read of the file, and keeps none.
TEST(TableReader, InBatchesGivesTheRecordsOfTheWholeTable) {
    const auto [text, pairs] = longTable(3000);
    // A fall on line 1502, in a later read of a 512-byte buffer.
    std::string falling = "f,a\n";
    for (int k = 1; k <= 1500; ++k) {
        falling += std::to_string(k) + ",1\n";
    }
    falling += "0.5,1\n";
    struct Row {
        const char* label;
        std::string text;
        std::size_t bufferSize;
        std::uint64_t firstFallingLine;
    };
    const Row rows[] = {
        {"many reads", text, 4096, 0},
        {"one read", text, kTableBufferSize, 0},
        {"a fall in a later batch", falling, 512, 1502},
        {"a fall at every buffer end", "f,a\n3,1\n2,1\n1,1\n", 6, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const Result<TableRecords> whole = readText(row.text, {}, row.bufferSize);
        const int descriptor = ::memfd_create("table", MFD_CLOEXEC);
        ASSERT_EQ(::write(descriptor, row.text.data(), row.text.size()),
                  static_cast<ssize_t>(row.text.size()));
        ASSERT_EQ(::lseek(descriptor, 0, SEEK_SET), 0);
        KeptBatches batches;
        const Result<TableRecords> result = readTableInBatches(descriptor, {}, batches, row.bufferSize);
        ::close(descriptor);
        ASSERT_TRUE(result);
        const TableRecords& records = *result;
        EXPECT_TRUE(records.freq.empty() && records.amp.empty());
        EXPECT_EQ(records.recordCount, batches.pairs.size());
        EXPECT_EQ(recordsOf(whole).recordCount, batches.pairs.size());
        EXPECT_EQ(records.headerLines, recordsOf(whole).headerLines);
        EXPECT_EQ(records.firstFallingLine, row.firstFallingLine);
        EXPECT_EQ(recordsOf(whole).firstFallingLine, row.firstFallingLine);
        expectRecords(whole, batches.pairs);
        EXPECT_EQ(batches.sizes.size() > 1, row.bufferSize < row.text.size());
    }

    // An error after batches were handed on is readTable's.
    const std::string bad = text + "1,x\n";
    const int descriptor = ::memfd_create("table", MFD_CLOEXEC);
    ASSERT_EQ(::write(descriptor, bad.data(), bad.size()), static_cast<ssize_t>(bad.size()));
    ASSERT_EQ(::lseek(descriptor, 0, SEEK_SET), 0);
    KeptBatches batches;
    const Result<TableRecords> result = readTableInBatches(descriptor, {}, batches, 4096);
    ::close(descriptor);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().line, 3002u);
    EXPECT_EQ(result.error().text, "expected a number in column 2, found 'x'");
    EXPECT_FALSE(batches.pairs.empty());
}

// A multi-column reading kept whole: the layout, every row and its line.
struct KeptRows final : public ColumnBatchSink {
    void layout(const ColumnLayout& given) override {
        ++layouts;
        columns = given;
    }
    Result<void> rows(TableRows& batch) override {
        ++batches;
        key.insert(key.end(), batch.key.begin(), batch.key.end());
        values.insert(values.end(), batch.values.begin(), batch.values.end());
        lines.insert(lines.end(), batch.lines.begin(), batch.lines.end());
        if (stopAtRow > 0 && key.size() >= stopAtRow) {
            return textError("stopped by the sink");
        }
        return {};
    }
    int layouts = 0;
    int batches = 0;
    ColumnLayout columns;
    std::vector<double> key;
    std::vector<double> values;
    std::vector<std::uint64_t> lines;
    std::size_t stopAtRow = 0;
};

Result<ColumnTableSummary> readColumns(std::string_view text, const ColumnTableOptions& options,
                                       KeptRows& kept, std::size_t bufferSize = kTableBufferSize) {
    const int descriptor = ::memfd_create("table", MFD_CLOEXEC);
    EXPECT_EQ(::write(descriptor, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    EXPECT_EQ(::lseek(descriptor, 0, SEEK_SET), 0);
    Result<ColumnTableSummary> result = readColumnsInBatches(descriptor, options, kept, bufferSize);
    ::close(descriptor);
    return result;
}

ColumnChoice byNumber(int number) {
    return {number, {}};
}
ColumnChoice byName(std::string name) {
    return {0, std::move(name)};
}

// A logger's export: metadata, a units line with fewer fields, the names
// line, then a time column and three axes, lines split in every way.
const std::string kLoggerExport =
    "Logger: SV 106; serial 42\n"
    "time_s, ax, ay, az\n"
    "s,m/s2\n"
    "# calibrated 2026-01-02\n"
    "0.000, 0.1, -0.2, 9.81\r\n"
    "0.001,0.15,-0.25,9.8\n"
    "\n"
    "0.002 , 0.2 ,-0.3 , 9.79 , note\n";

TEST(ColumnReader, ColumnsByDefaultByNumberAndByNameWithTheirHeaderNames) {
    struct Row {
        const char* label;
        ColumnTableOptions options;
        std::vector<int> columns;
        std::vector<std::string> names;
    };
    ColumnTableOptions all;
    ColumnTableOptions numbers;
    numbers.columns = {byNumber(4), byNumber(2)};
    ColumnTableOptions names;
    names.columns = {byName("az"), byNumber(3), byName("az")};
    ColumnTableOptions noKey;
    noKey.keyColumn = 0;
    const Row rows[] = {
        {"every column but the key", all, {2, 3, 4}, {"ax", "ay", "az"}},
        {"by number, in the order asked", numbers, {4, 2}, {"az", "ax"}},
        {"by name, a column twice", names, {4, 3, 4}, {"az", "ay", "az"}},
        {"no key column", noKey, {1, 2, 3, 4}, {"time_s", "ax", "ay", "az"}},
    };
    const std::vector<double> table{0.000, 0.1, -0.2, 9.81, 0.001, 0.15, -0.25, 9.8, 0.002, 0.2, -0.3, 9.79};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        for (const std::size_t bufferSize : {std::size_t{40}, std::size_t{64}, kTableBufferSize}) {
            SCOPED_TRACE("buffer of " + std::to_string(bufferSize) + " bytes");
            KeptRows kept;
            ColumnTableOptions options = row.options;
            options.keepLines = true;
            const Result<ColumnTableSummary> result = readColumns(kLoggerExport, options, kept, bufferSize);
            ASSERT_TRUE(result) << errorText(result.error());
            EXPECT_EQ(kept.layouts, 1);
            EXPECT_EQ(result->layout.columns, row.columns);
            EXPECT_EQ(result->layout.names, row.names);
            EXPECT_EQ(result->layout.namesLine, 2u);
            EXPECT_EQ(result->headerLines, 3u);
            EXPECT_EQ(result->rowCount, 3u);
            std::vector<double> values;
            std::vector<double> key;
            for (std::size_t r = 0; r < 3; ++r) {
                key.push_back(table[4 * r]);
                for (const int column : row.columns) {
                    values.push_back(table[4 * r + static_cast<std::size_t>(column) - 1]);
                }
            }
            EXPECT_EQ(kept.values, values);
            EXPECT_EQ(kept.key, options.keyColumn == 0 ? std::vector<double>{} : key);
            EXPECT_EQ(kept.lines, (std::vector<std::uint64_t>{5, 6, 8}));
            if (options.keyColumn != 0) {
                EXPECT_EQ(result->layout.keyName, "time_s");
                EXPECT_EQ(result->firstKey, 0.0);
                EXPECT_EQ(result->lastKey, 0.002);
            }
        }
    }
}

TEST(ColumnReader, HeaderLinesSplitAtTheirDelimitersOrBlanks) {
    struct Row {
        const char* label;
        std::string text;
        std::vector<std::string> names;
        std::uint64_t namesLine;
    };
    const Row rows[] = {
        {"blanks inside names, tabs between",
         "Time [s]\tAcc X [g]\tAcc Y [g]\n0\t1\t2\n",
         {"Acc X [g]", "Acc Y [g]"},
         1},
        {"semicolons, an empty name", "t;x;;\n0;1;2;3\n", {"x", "", ""}, 1},
        {"blanks alone", "  t   x    y\n0 1 2\n", {"x", "y"}, 1},
        {"no header line: numbers", "0,1,2\n", {"2", "3"}, 0},
        {"a header line too short names none", "time,x\n0,1,2\n", {"2", "3"}, 0},
        {"the last covering line", "t,a,b\nt,c\n0,1,2\n", {"a", "b"}, 1},
        {"a trailing delimiter adds no column", "t;a;b;\n0;1;2;\n", {"a", "b"}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        KeptRows kept;
        const Result<ColumnTableSummary> result = readColumns(row.text, {}, kept);
        ASSERT_TRUE(result) << errorText(result.error());
        EXPECT_EQ(result->layout.names, row.names);
        EXPECT_EQ(result->layout.namesLine, row.namesLine);
    }
}

TEST(ColumnReader, ErrorsNameTheirLineAndColumn) {
    struct Row {
        const char* label;
        std::string text;
        std::vector<ColumnChoice> columns;
        std::uint64_t line;
        std::uint64_t column;
        std::string message;
    };
    std::string wide = "0";
    for (int c = 0; c < 65; ++c) {
        wide += ",1";
    }
    const Row rows[] = {
        {"an unknown name",
         kLoggerExport,
         {byName("ax"), byName("Az")},
         2,
         1,
         "no column named 'Az' in the header line"},
        {"a name with no header line",
         "0,1,2\n",
         {byName("x")},
         1,
         1,
         "no header line names the columns; ask for 'x' by its number"},
        {"too many columns by default",
         wide + "\n",
         {},
         1,
         1,
         "the first data line has 65 value columns, more than 64"},
        {"a later line short of a column",
         "t,x,y\n0,1,2\n1,2\n",
         {},
         3,
         4,
         "line has 2 columns, column 3 was asked for"},
        {"a sample that is no number",
         "t,x,y\n0,1,2\n1,2,nan\n",
         {},
         3,
         5,
         "nan is not a measurement: 'nan'"},
        {"the first bad field in column order",
         "t;x;1;y\n1;2;3;z\n",
         {byNumber(4), byNumber(2)},
         2,
         7,
         "expected a number in column 4, found 'z'; if line 2 is no data line, --skip-lines 2 skips it and "
         "the "
         "lines before it"},
        {"a comma beside a semicolon",
         "0;1,5;2\n",
         {},
         1,
         4,
         "a comma and a semicolon both separate columns; if the comma is the decimal point, give "
         "--decimal-comma"},
        {"a column numbered 0", "0,1\n", {byNumber(-1)}, 0, 0, "columns are numbered from 1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        KeptRows kept;
        ColumnTableOptions options;
        options.columns = row.columns;
        const Result<ColumnTableSummary> result = readColumns(row.text, options, kept);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().line, row.line);
        EXPECT_EQ(result.error().column, row.column);
        EXPECT_EQ(result.error().text, row.message);
    }

    // An error of the sink ends the reading as it is.
    KeptRows stopping;
    stopping.stopAtRow = 1;
    const auto [text, pairs] = longTable(2000);
    const Result<ColumnTableSummary> stopped = readColumns(text, {}, stopping, 4096);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().text, "stopped by the sink");
    EXPECT_EQ(stopping.batches, 1);
}

TEST(ColumnReader, ManyColumnsReadAlikeInAnyBufferAndPipe) {
    // Ten columns whose third and sixth hold text on some lines: the quick
    // way and the general way must give the same rows.
    std::string text = "t c1 c2 c3 c4 c5 c6 c7 c8 c9\n";
    std::vector<double> expected;
    for (int r = 0; r < 400; ++r) {
        text += std::to_string(r) + "e-3";
        for (int c = 1; c <= 9; ++c) {
            const bool word = (c == 3 || c == 6) && r % 7 == 0;
            const std::string value = word ? "n/a" : std::to_string(r * 10 + c) + "." + std::to_string(c);
            text += (c % 2 == 0 ? "\t" : " ") + value;
            if (c == 1 || c == 9) {
                expected.push_back(fromChars(value));
            }
        }
        text += r % 3 == 0 ? "\r\n" : "\n";
    }
    ColumnTableOptions options;
    options.columns = {byName("c9"), byNumber(2)};
    for (const std::size_t bufferSize : {std::size_t{80}, std::size_t{4096}}) {
        KeptRows kept;
        ASSERT_TRUE(readColumns(text, options, kept, bufferSize));
        std::vector<double> swapped;
        for (std::size_t r = 0; r < expected.size(); r += 2) {
            swapped.push_back(expected[r + 1]);
            swapped.push_back(expected[r]);
        }
        EXPECT_EQ(bitsOf(kept.values), bitsOf(swapped));
        EXPECT_EQ(kept.key.size(), 400u);
        EXPECT_EQ(kept.layouts, 1);
    }
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// `text` (UTF-8) in UTF-16 with its byte-order mark, little or big endian.
std::string utf16(std::string_view text, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    const auto unit = [&out, bigEndian](unsigned value) {
        const char high = static_cast<char>(value >> 8);
        const char low = static_cast<char>(value & 0xFF);
        out += bigEndian ? std::string{high, low} : std::string{low, high};
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        unsigned code = length == 1 ? byte : byte & (0xFFu >> (length + 1));
        for (int k = 1; k < length; ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3Fu);
        }
        i += static_cast<std::size_t>(length);
        if (code >= 0x10000) {
            unit(0xD800 + ((code - 0x10000) >> 10));
            unit(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            unit(code);
        }
    }
    return out;
}

TEST(TableReader, Utf16WithItsMarkReadsAsItsUtf8Text) {
    // A header with a character beyond 16 bits (a surrogate pair) and "²".
    const std::string text =
        "Frequenz [Hz]\tBeschleunigung [m/s\xC2\xB2] "
        "\xF0\x9F\x93\x88\r\n0,5\t0,0123\r\n0,63\t1,45e-2\r\n0,8\t0,0211";
    TableOptions commas;
    commas.decimalComma = true;
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big endian" : "little endian");
        const std::string encoded = utf16(text, bigEndian);
        const Result<TableRecords> whole = readText(encoded, commas);
        expectRecords(whole, seatPairs());
        EXPECT_EQ(recordsOf(whole).headerLines, 1u);
        for (const std::size_t bufferSize :
             {std::size_t{48}, std::size_t{49}, std::size_t{53}, kTableBufferSize}) {
            for (const std::size_t piece : {1u, 3u, 64u}) {
                SCOPED_TRACE("buffer " + std::to_string(bufferSize) + ", pipe writes of " +
                             std::to_string(piece));
                expectRecords(readThroughPipe(encoded, piece, commas, bufferSize), seatPairs());
            }
        }
        // Columns count the bytes of the UTF-8 text; an unpaired surrogate
        // is U+FFFD (3 bytes), as is an odd last byte.
        std::string bad =
            utf16("0,5\t", bigEndian) + (bigEndian ? std::string("\xD8\x01", 2) : std::string("\x01\xD8", 2));
        bad = bad.substr(0, 2) + bad.substr(2) + utf16("\xC2\xB2", bigEndian).substr(2) + "x";
        const Result<TableRecords> error = readText(bad, commas);
        ASSERT_FALSE(error);
        EXPECT_EQ(error.error().line, 1u);
        EXPECT_EQ(error.error().column, 5u);
        EXPECT_EQ(error.error().text,
                  "expected a number in column 2, found '\xEF\xBF\xBD\xC2\xB2\xEF\xBF\xBD'" +
                      std::string("; if line 1 is no data line, --skip-lines 1 skips it"));
    }
}

TEST(TableReader, WorkbooksAndUtf16WithoutAMarkAreNamedWithTheWayToCsv) {
    const std::pair<std::string, std::string> rows[] = {
        {std::string("PK\x03\x04\x14\x00\x06\x00", 8),
         "this is a zip archive, such as a workbook (.xlsx or .ods), not text: open it in its spreadsheet "
         "program and save the sheet as CSV"},
        {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1",
         "this is an OLE2 compound file, such as an Excel 97-2003 workbook (.xls), not text: open it in its "
         "spreadsheet program and save the sheet as CSV"},
        {utf16("0.5,0.1\n", false).substr(2),
         "this looks like UTF-16 text without a byte-order mark (every other byte is zero): save it again as "
         "CSV in UTF-8, or as Unicode text with its byte-order mark"},
        {utf16("f,a\n", true).substr(2),
         "this looks like UTF-16 text without a byte-order mark (every other byte is zero): save it again as "
         "CSV in UTF-8, or as Unicode text with its byte-order mark"},
    };
    for (const auto& [text, message] : rows) {
        SCOPED_TRACE(message);
        for (const std::size_t piece : {1u, 64u}) {
            const Result<TableRecords> result = readThroughPipe(text, piece);
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().line, 0u);
            EXPECT_EQ(result.error().text, message);
        }
    }
    // Three bytes, or a text whose second byte alone is zero, are text.
    expectRecords(readText("1 2"), {{1.0, 2.0}});
    EXPECT_EQ(recordsOf(readText(std::string("1\0 2\n", 5))).headerLines, 1u);
}

TEST(TableReader, SkippedLinesAndFooterReadAlikeInEveryBuffer) {
    struct Row {
        const char* label;
        std::string text;
        std::uint64_t skipLines;
        std::uint64_t skipFooter;
        Pairs pairs;
    };
    const std::vector<Row> rows{
        {"lines of notes, CR LF",
         "Resolution 0.25 Hz\r\n1 2 3\r\nf,a\r\n1,2\r\n3,4\r\n",
         2,
         0,
         {{1, 2}, {3, 4}}},
        {"more lines skipped than there are", "1,2\n3,4\n", 5, 0, {}},
        {"a footer after lone CRs", "1,2\r3,4\rO.A.,4.5\r", 0, 1, {{1, 2}}},
        {"a footer of two, empty lines and blanks among and after them",
         "1,2\n3,4\n5,6\nLin,7\n \n\t\nWk,8\n\r\n\n",
         0,
         2,
         {{1, 2}, {3, 4}, {5, 6}}},
        {"a last line without a line end in the footer", "1,2\n3,4\nEOF", 0, 1, {{1, 2}, {3, 4}}},
        {"a comment counts in the footer", "1,2\n3,4\n# end", 0, 1, {{1, 2}, {3, 4}}},
        {"lines skipped at both ends", "x\n1,2\n3,4\ny\n", 1, 1, {{1, 2}, {3, 4}}},
        {"more footer than lines", "1,2\n3,4\n", 0, 9, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TableOptions options;
        options.skipLines = row.skipLines;
        options.skipFooter = row.skipFooter;
        for (std::size_t bufferSize = 24; bufferSize <= row.text.size() + 1; ++bufferSize) {
            SCOPED_TRACE("buffer of " + std::to_string(bufferSize) + " bytes");
            expectRecords(readText(row.text, options, bufferSize), row.pairs);
            for (const std::size_t piece : {1u, 5u}) {
                expectRecords(readThroughPipe(row.text, piece, options, bufferSize), row.pairs);
            }
        }
    }
    // A footer that does not fit in the buffer, and a long skipped line.
    TableOptions footer;
    footer.skipFooter = 2;
    const Result<TableRecords> big = readText("1,2\nTotal " + std::string(20, 'x') + "\nEnd\n", footer, 16);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().line, 1u);
    EXPECT_EQ(big.error().text,
              "the lines that --skip-footer 2 holds back until the end, with the line after them, are longer "
              "than 16 "
              "bytes");
    TableOptions skipOne;
    skipOne.skipLines = 1;
    expectRecords(readText(std::string(40, 'n') + "\n1,2\n", skipOne, 16), {{1, 2}});
}

// A text the reader refuses at `line` with `message`, in every buffer.
struct MessageRow {
    const char* label;
    std::string text;
    std::uint64_t line;
    std::string message;
};

void expectMessages(const std::vector<MessageRow>& rows, const TableOptions& options) {
    for (const MessageRow& row : rows) {
        SCOPED_TRACE(row.label);
        for (const std::size_t bufferSize : {std::size_t{8}, std::size_t{9}, kTableBufferSize}) {
            const Result<TableRecords> result = readText(row.text, options, bufferSize);
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().line, row.line);
            EXPECT_EQ(result.error().text, row.message);
        }
    }
}

TEST(TableReader, ATextAfterTheDataSaysWhatTheLinesFromItOnAre) {
    expectMessages(
        {
            {"one total", "f,a\n1,2\n2,3\nO.A.,4\n", 4,
             "expected a number in column 1, found 'O.A.'; if this last line is a total or an end mark, "
             "--skip-footer 1 ignores it"},
            {"totals rows and an end mark, empty lines between", "1;2\n2;3\nLin;4\n\nWk;3\n\nEOF\n\n", 3,
             "expected a number in column 1, found 'Lin'; if these 3 lines up to the end are totals or an "
             "end "
             "mark, --skip-footer 3 ignores them"},
            {"a second table", "x\n1,2\n2,3\n# y\nf,y\n1,5\n2,6\n", 5,
             "expected a number in column 1, found 'f'; another table seems to begin here (data again at "
             "line "
             "6): --skip-footer 3 reads the lines before it, --skip-lines 4 those from it on"},
        },
        {});
    // A fault of the magnitude alone gets no hint.
    const Result<TableRecords> magnitude = readText("1,2\n2,x\n3,4\n");
    ASSERT_FALSE(magnitude);
    EXPECT_EQ(magnitude.error().text, "expected a number in column 2, found 'x'");
    // A line too long to count: no hint either.
    const Result<TableRecords> tooLong = readText("1,2\nTotal,3\n" + std::string(40, '9') + "\n", {}, 16);
    ASSERT_FALSE(tooLong);
    EXPECT_EQ(tooLong.error().text, "expected a number in column 1, found 'Total'");
}

TEST(TableReader, ValuesBelowZeroAreNotedWithTheirPlace) {
    struct Row {
        const char* label;
        std::string text;
        TablePlace first;
        std::uint64_t negatives;
        bool evenSteps;
        bool timeHistory;
    };
    const std::vector<Row> rows{
        {"none", "1,2\n2,0\n3,-0\n", {}, 0, false, false},
        {"a spectrum with one, third-octave lines",
         "1,2\n1.25,-3e-2\n1.6,4\n2,5\n",
         {2, 6, -3e-2},
         1,
         false,
         false},
        {"a line the general way reads", "1;2\n 2 ; \"-3\"\n3;4\n4;5\n", {2, 6, -3}, 1, true, true},
        {"a time history",
         "t,a\n0,0.5\n0.001,-0.25\n0.002,0.125\n0.003,-1\n0.004,2\n",
         {3, 7, -0.25},
         2,
         true,
         true},
        {"every value below zero", "0,-1\n1,-2\n2,-3\n", {1, 3, -1}, 3, true, false},
        {"one step after the first", "0,-1\n1,2\n", {1, 3, -1}, 1, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        for (const std::size_t bufferSize : {std::size_t{12}, std::size_t{13}, kTableBufferSize}) {
            const TableRecords records = recordsOf(readText(row.text, {}, bufferSize));
            EXPECT_EQ(records.firstNegative.line, row.first.line);
            EXPECT_EQ(records.firstNegative.column, row.first.column);
            EXPECT_EQ(records.firstNegative.value, row.first.value);
            EXPECT_EQ(records.notes.negativeValues, row.negatives);
            EXPECT_EQ(records.notes.evenKeySteps, row.evenSteps);
            EXPECT_EQ(looksLikeTimeHistory(records.notes), row.timeHistory);
        }
    }
    // Each value column has its own first place; the notes count them all.
    KeptRows kept;
    ColumnTableOptions options;
    const Result<ColumnTableSummary> read =
        readColumns("t;x;y\n0;1;2\n1;1;-2\n2;-1e-3;-3\n", options, kept, 12);
    ASSERT_TRUE(read) << errorText(read.error());
    ASSERT_EQ(read->firstNegative.size(), 2u);
    EXPECT_EQ(read->firstNegative[0].line, 4u);
    EXPECT_EQ(read->firstNegative[0].column, 3u);
    EXPECT_EQ(read->firstNegative[1].line, 3u);
    EXPECT_EQ(read->firstNegative[1].column, 5u);
    EXPECT_EQ(read->notes.negativeValues, 3u);
    EXPECT_EQ(read->notes.values, 6u);
}

TEST(TableReader, EvenFrequencyStepsWhenAskedForAreCheckedToATenthOfAPercent) {
    TableOptions even;
    even.evenKeySteps = true;
    // Steps within 0.1 % of the first (0.25 Hz) pass.
    const std::string passing = "f,a\n0.5,1\n0.75,2\n1.0002,3\n1.25,4\n";
    EXPECT_TRUE(recordsOf(readText(passing, even)).notes.evenKeySteps);
    expectMessages(
        {
            {"a wider step", "f,a\n0.5,1\n0.75,2\n\n1.0,3\n1.2506,4\n", 6,
             "the line spacing changes here, to 0.2506 Hz from 0.25 Hz (line 3); a PSD needs its lines at "
             "one "
             "spacing (to 0.1 %), or give --bandwidth HZ"},
            {"third-octave lines", "1,1\n1.25,1\n1.6,1\n", 3,
             "the line spacing changes here, to 0.35 Hz from 0.25 Hz (line 2); a PSD needs its lines "
             "at one spacing (to 0.1 %), or give --bandwidth HZ"},
            {"falling at once", "2,1\n1,1\n", 2,
             "the frequency does not rise from the line before (a step of -1 Hz); a PSD needs its lines at "
             "one "
             "spacing, or give --bandwidth HZ"},
        },
        even);
}

TEST(ColumnReader, QuotedHeaderFieldsAreTheirTextAndTheLayoutIsReadAlone) {
    KeptRows kept;
    ColumnTableOptions options;
    options.columns = {byName("Acc \"x\""), byName("z; vertical")};
    const std::string text =
        "\"Time, s\";\"Acc \"\"x\"\"\";\"y\";\"z; "
        "vertical\"\n\"0\";\"1\";\"2\";\"3\"\n\"1\";\"4\";\"5\";\"6\"\n";
    const Result<ColumnTableSummary> read = readColumns(text, options, kept);
    ASSERT_TRUE(read) << errorText(read.error());
    EXPECT_EQ(read->layout.columns, (std::vector<int>{2, 4}));
    EXPECT_EQ(read->layout.keyName, "Time, s");
    EXPECT_EQ(read->layout.header, (std::vector<std::string>{"Time, s", "Acc \"x\"", "y", "z; vertical"}));
    EXPECT_EQ(kept.values, (std::vector<double>{1, 3, 4, 6}));

    const int descriptor = ::memfd_create("table", MFD_CLOEXEC);
    ASSERT_EQ(::write(descriptor, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_EQ(::lseek(descriptor, 0, SEEK_SET), 0);
    const Result<ColumnLayout> layout = readColumnLayout(descriptor, options);
    ::close(descriptor);
    ASSERT_TRUE(layout) << errorText(layout.error());
    EXPECT_EQ(layout->names, (std::vector<std::string>{"Acc \"x\"", "z; vertical"}));
}

}  // namespace
}  // namespace tarnwick
