#pragma once
// A small INI reader/writer with the semantics of the classic profile functions: integer reads
// with a default, single-key text writes that keep every other line, section, unknown key and
// comment as it was. Every write goes to a temporary file renamed over the old one, so a crash
// or a full disk never leaves a truncated file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lv {

class IniText {
public:
    explicit IniText(std::string_view text = {});

    // The value text of section/key (names compared without regard to case), if present.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // The key's value read as a profile integer, or `fallback` when the key is missing.
    int32_t readInt(std::string_view section, std::string_view key, int32_t fallback) const;
    // Replaces the key's value, or adds the key at the end of its section, or adds the section.
    void set(std::string_view section, std::string_view key, std::string_view value);
    std::string str() const;

private:
    std::vector<std::string> m_lines;
};

// Decimal integer at the start of text, as profile reads take it: leading blanks skipped, an
// optional sign, digits wrapping in 32 bits; anything else reads as 0.
int32_t ParseProfileInt(std::string_view text);

// The file's text as one read found it. A file that is not there reads as empty; one that is
// there but cannot be read (no permission, an I/O error, a folder in its place) is unreadable,
// and its `error` says why ("Permission denied").
struct IniRead {
    bool unreadable = false;
    std::string text;
    std::string error;
};

class IniFile {
public:
    explicit IniFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return m_path; }
    IniRead read() const;
    // An unreadable file yields `fallback`, as a missing key does.
    int32_t readInt(std::string_view section, std::string_view key, int32_t fallback) const;
    // Returns false (and traces) when the file could not be written; the old file stays whole.
    // A file that exists but cannot be read is never written: its keys would be lost.
    bool writeString(std::string_view section, std::string_view key, std::string_view value) const;
    // Replaces the file with `text` in one write (temporary file, fsync, rename, folder synced),
    // for a caller that read the file itself and changed several keys: one rewrite, not one per
    // key. `what` names the keys in the trace of a failure ("[NET] MAC").
    bool replace(const IniText& text, std::string_view what) const;

private:
    std::filesystem::path m_path;
};

}  // namespace lv
