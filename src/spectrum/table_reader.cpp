#include "spectrum/table_reader.hpp"
#include <unistd.h>
#include <cerrno>
#include <charconv>
#include <sstream>
namespace tarnwick {
TableResult readTable(int fd, const TableOptions& o) {
    std::string all;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            TableError e;
            e.systemError = errno;
            return {e};
        }
        if (n == 0)
            break;
        all.append(buf, n);
    }
    if (all.rfind("\xEF\xBB\xBF", 0) == 0)
        all.erase(0, 3);
    TableRecords r;
    std::istringstream in(all);
    std::string line;
    std::uint64_t no = 0;
    bool data = false;
    while (std::getline(in, line)) {
        ++no;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f;
        std::string cur;
        for (char c : line) {
            bool sep = c == ' ' || c == '\t' || c == ';' || (c == ',' && !o.decimalComma);
            if (sep) {
                if (!cur.empty())
                    f.push_back(cur);
                cur.clear();
            } else
                cur += (c == ',' ? '.' : c);
        }
        if (!cur.empty())
            f.push_back(cur);
        auto num = [&](const std::string& s, double& v) {
            auto res = std::from_chars(s.data(), s.data() + s.size(), v);
            return res.ec == std::errc() && res.ptr == s.data() + s.size();
        };
        double fr = 0, am = 0;
        bool ok = (int)f.size() >= std::max(o.frequencyColumn, o.magnitudeColumn) &&
                  num(f[o.frequencyColumn - 1], fr) && num(f[o.magnitudeColumn - 1], am);
        if (!ok) {
            if (!data) {
                ++r.headerLines;
                continue;
            }
            TableError e;
            e.line = no;
            e.column = 1;
            e.message = "expected a number, found '" + line + "'";
            return {e};
        }
        data = true;
        if (!r.freq.empty() && fr < r.freq.back() && r.firstFallingLine == 0)
            r.firstFallingLine = no;
        r.freq.push_back(fr);
        r.amp.push_back(am);
    }
    return {r};
}
}  // namespace tarnwick
