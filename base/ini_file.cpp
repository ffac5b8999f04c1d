/*
 * Parses INI text into a list of lines with any trailing '\r' stripped, and answers reads by
 * scanning for a matching section header and key, comparing names without regard to case. A write
 * edits that line list, leaving every other line as read, then joins the lines with a newline
 * after each and passes them to the platform's durable replace through a temporary file. IniFile
 * rereads the file on every call, so nothing is cached.
 */
#include "base/ini_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "base/trace.h"
#include "platform/files.h"

namespace lv {

namespace {

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b)
{
    // Compares character by character through tolower, so "Net" and "NET" match; names of
    // different lengths fail at once.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The section name of a "[name]" line, if it is one.
std::optional<std::string_view> SectionOf(std::string_view line)
{
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[')
        return std::nullopt;
    // The name is what lies between '[' and the first ']', trimmed; text after ']' is ignored, so
    // "[ NET ] ; x" gives "NET".
    size_t close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

// Key and value of a "key=value" line; comments and blank lines have none.
std::optional<std::pair<std::string_view, std::string_view>> KeyOf(std::string_view line)
{
    std::string_view t = Trim(line);
    // Lines starting with ';' or '#' are comments. A '[' line is never a key, even when SectionOf
    // rejected it for lacking ']'.
    if (t.empty() || t.front() == ';' || t.front() == '#' || t.front() == '[')
        return std::nullopt;
    size_t eq = t.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    // Splits at the first '=', so "a=b=c" has key "a" and value "b=c", and "=x" has an empty key.
    return std::make_pair(Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)));
}

IniRead ReadWholeFile(const std::filesystem::path& path)
{
    // Only a file that is not there starts afresh; any other failure keeps what it holds.
    platform::WholeFile file = platform::ReadWholeFile(path);
    IniRead result;
    result.unreadable = file.failed;
    result.error = std::move(file.error);
    result.text = std::move(file.text);
    return result;
}

}  // namespace

IniText::IniText(std::string_view text)
{
    size_t start = 0;
    // Splits on '\n'. A final newline adds no empty line, because the loop ends once start passes
    // the text, but blank lines inside the text are kept.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        m_lines.emplace_back(line);
        start = end + 1;
    }
}

std::optional<std::string> IniText::value(std::string_view section, std::string_view key) const
{
    bool inSection = false;
    for (const std::string& line : m_lines) {
        // Every header resets inSection, so keys are searched in each section with a matching
        // name, and the first match in file order wins.
        if (auto s = SectionOf(line)) {
            inSection = SameName(*s, section);
            continue;
        }
        if (!inSection)
            continue;
        if (auto kv = KeyOf(line); kv && SameName(kv->first, key))
            return std::string(kv->second);
    }
    return std::nullopt;
}

void IniText::set(std::string_view section, std::string_view key, std::string_view value)
{
    std::string newLine = std::string(key) + "=" + std::string(value);
    bool inSection = false;
    std::optional<size_t> sectionEnd;   // index after the last non-blank line of the section
    // sectionEnd is one past the section's last non-blank line, so an added key goes before the
    // blank lines that separate sections. For example, with lines "[A]", "x=1", "", "[B]", a new
    // key y for A is inserted at index 2.
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (auto s = SectionOf(m_lines[i])) {
            if (inSection)
                break;   // the first matching section is the one written to
            inSection = SameName(*s, section);
            if (inSection)
                sectionEnd = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        if (!Trim(m_lines[i]).empty())
            sectionEnd = i + 1;
        if (auto kv = KeyOf(m_lines[i]); kv && SameName(kv->first, key)) {
            m_lines[i] = newLine;
            return;
        }
    }
    if (sectionEnd) {
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(*sectionEnd), newLine);
        return;
    }
    // There is no matching section, so trailing blank lines are dropped and the section is
    // appended with its key.
    while (!m_lines.empty() && Trim(m_lines.back()).empty())
        m_lines.pop_back();
    m_lines.push_back("[" + std::string(section) + "]");
    m_lines.push_back(newLine);
}

std::string IniText::str() const
{
    std::string out;
    for (const std::string& line : m_lines) {
        out += line;
        out += '\n';
    }
    return out;
}

int32_t ParseProfileInt(std::string_view text)
{
    // Accumulates in unsigned 32 bits, so overflow wraps. For example, "-2147483648" builds
    // 2147483648u, which is negated to 0x80000000 and read as INT32_MIN; "12abc" gives 12, and
    // "abc" gives 0.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    if (negative)
        value = 0u - value;
    return static_cast<int32_t>(value);
}

IniFile::IniFile(std::filesystem::path path) : m_path(std::move(path)) {}

IniRead IniFile::read() const { return ReadWholeFile(m_path); }

int32_t IniText::readInt(std::string_view section, std::string_view key, int32_t fallback) const
{
    const std::optional<std::string> text = value(section, key);
    return text ? ParseProfileInt(*text) : fallback;
}

int32_t IniFile::readInt(std::string_view section, std::string_view key, int32_t fallback) const
{
    // Each call reads the whole file again; the unreadable flag is not looked at and only the text
    // is parsed.
    return IniText(ReadWholeFile(m_path).text).readInt(section, key, fallback);
}

bool IniFile::writeString(std::string_view section, std::string_view key,
                          std::string_view value) const
{
    // Rereads the file right before the change, so every other line is carried over as it now
    // stands.
    const IniRead old = ReadWholeFile(m_path);
    if (old.unreadable) {
        Trace("ipcamera.ini not written, it cannot be read (%s): [%.*s] %.*s\n", old.error.c_str(),
              static_cast<int>(section.size()), section.data(), static_cast<int>(key.size()), key.data());
        return false;
    }
    IniText ini(old.text);
    ini.set(section, key, value);
    return replace(ini, "[" + std::string(section) + "] " + std::string(key));
}

bool IniFile::replace(const IniText& text, std::string_view what) const
{
    const std::string content = text.str();
    std::error_code ec;
    if (m_path.has_parent_path())
        std::filesystem::create_directories(m_path.parent_path(), ec);
    std::filesystem::path tmp = m_path;
    tmp += ".tmp";
    // The replace is only in the folder's memory until the folder is synced: after a power cut
    // the old file, and an older MAC counter than a camera was given, could come back.
    const platform::Replaced replaced = platform::ReplaceFileDurably(m_path, tmp, content);
    if (replaced == platform::Replaced::kFolderNotSynced)
        Trace("ipcamera.ini written, its folder not synced: %s\n",
              (m_path.has_parent_path() ? m_path.parent_path() : std::filesystem::path(".")).string().c_str());
    // A folder that was not synced still counts as written; only kFailed returns false.
    const bool ok = replaced != platform::Replaced::kFailed;
    if (!ok)
        Trace("ipcamera.ini write failed: %.*s\n", static_cast<int>(what.size()), what.data());
    return ok;
}

}  // namespace lv
