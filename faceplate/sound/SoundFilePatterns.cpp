/*
 * Turns a blank-separated list of patterns into one callback per matching file. Each word gets the
 * sounds folder in front, is checked for length and goes to FindSoundFiles; the directory the word
 * carried is then put back before the found name, so stored names stay relative to that folder.
 */
#include "faceplate/sound/SoundFilePatterns.h"
#include <string_view>
#include "faceplate/sound/SoundNames.h"
#include "groundwork/logger/CLogger.h"
#include "platform/audio/SoundFileSearch.h"

namespace
{
constexpr size_t c_MaxPattern = 259;
}  // namespace

void ForEachSoundFile(const char* names, const char* owner,
                      const std::function<bool(const std::string& name, uint64_t size)>& add)
{
    if (!names)
        return;
    const std::string_view text(names);
    size_t at = 0;
    while (at < text.size())
    {
        const size_t start = text.find_first_not_of(" \t", at);
        if (start == std::string_view::npos)
            break;
        const size_t end = std::min(text.find_first_of(" \t", start), text.size());
        const std::string_view word = text.substr(start, end - start);
        at = end;
        const std::string pattern = std::string(c_SoundsFolder) + std::string(word);
        // The limit counts the 20 characters of the folder prefix, so a word may have at most 239.
        // A refused word does not end the loop; the words after it are still searched.
        if (pattern.size() > c_MaxPattern)
        {
            GLog(lmSound, lsSevere,
                 "%s: the sound file pattern %s is longer than %d characters; it is ignored\n", owner,
                 pattern, static_cast<int>(c_MaxPattern));
            continue;
        }
        const size_t cut = word.find_last_of('\\') != std::string_view::npos ? word.find_last_of('\\')
                                                                             : word.find_last_of('/');
        const std::string directory(cut == std::string_view::npos ? std::string_view()
                                                                  : word.substr(0, cut + 1));
        // The return leaves the whole function, so a false from add also skips the remaining
        // words.
        for (const TFoundSoundFile& file : FindSoundFiles(pattern))
            if (!add(directory + file.m_Name, file.m_Size))
                return;
    }
}
