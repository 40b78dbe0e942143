/*
 * Finds the font file for a face name by trying the given folder, then the default one, then the
 * system's DejaVu files. Folder matches ignore weight and italic, which choose a file only in the
 * DejaVu step. The outcome is logged through a process-wide set guarded by a mutex, while the
 * search itself runs without a lock.
 */
#include "platform/font/FontFaceResolver.h"

#include <cstdio>
#include <dirent.h>
#include <mutex>
#include <set>
#include <sys/stat.h>

#include "platform/files/CPathResolver.h"
#include "platform/device/GfxLog.h"
#include "platform/text/Utf16.h"

namespace
{
const char* const c_FontExtensions[] = {".ttf", ".otf", ".ttc"};
const char* const c_DejaVuFolder = "/usr/share/fonts/truetype/dejavu/";

bool IsRegularFile(const std::string& path)
{
    struct stat info;
    // stat follows symbolic links, so a link to a font file counts, while a folder named like a
    // font does not.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Only names read from the folder are ever opened, so a face name cannot reach outside it.
std::string FindInFolder(const std::string& face, std::string_view folder)
{
    if (face.empty())
        return {};
    std::string directory = ResolvePath(folder);
    if (!directory.empty() && directory.back() != '/')
        directory += '/';
    DIR* dir = opendir(directory.c_str());
    if (!dir)
        return {};
    std::string best;
    while (const dirent* entry = readdir(dir))
    {
        const std::string_view name(entry->d_name);
        for (const char* extension : c_FontExtensions)
        {
            const std::string_view ext(extension);
            // Equal total length comes first, so that splitting the name at face.size() leaves
            // exactly the extension: "MyFace.TTF" has 10 characters, 6 for the face and 4 for
            // ".ttf".
            if (name.size() != face.size() + ext.size())
                continue;
            // The smallest match wins, so the choice does not depend on directory order.
            if (StrIEquals(name.substr(face.size()), ext) && StrIEquals(name.substr(0, face.size()), face) &&
                (best.empty() || name < best) && IsRegularFile(directory + std::string(name)))
                best = name;
        }
    }
    closedir(dir);
    return best.empty() ? std::string() : directory + best;
}

std::string DejaVuFace(int weight, bool italic)
{
    const bool bold = weight >= c_BoldWeight;
    const char* style = bold ? (italic ? "-BoldOblique" : "-Bold") : (italic ? "-Oblique" : "");
    // Weight 700 with italic gives "DejaVuSans-BoldOblique.ttf"; weight 400 upright adds no style.
    return std::string(c_DejaVuFolder) + "DejaVuSans" + style + ".ttf";
}
}  // namespace

std::string ResolveFontFace(std::u16string_view faceName, int weight, bool italic, std::string_view folder)
{
    const std::string face = Utf16ToUtf8(faceName);
    std::string path = FindInFolder(face, folder);
    // A folder of the caller's own comes before the default one.
    if (path.empty() && folder != c_DefaultFontFolder)
        path = FindInFolder(face, c_DefaultFontFolder);
    if (path.empty())
    {
        path = DejaVuFace(weight, italic);
        if (!IsRegularFile(path))
            path.clear();
    }

    static std::mutex s_LoggedLock;
    static std::set<std::string> s_Logged;
    // The key is the face in lower case (ASCII letters only), a zero byte and the path. Weight is
    // left out, so 400 and 500 that lead to the same file are logged once, while 700 leading to
    // the bold file is logged again.
    std::string key;
    for (char c : face)
        key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    key += '\0';
    key += path;
    bool first = false;
    {
        // Insertion and test are one step under the lock, so of several threads with the same key
        // one logs. The log call itself runs outside the lock.
        std::lock_guard<std::mutex> lock(s_LoggedLock);
        first = s_Logged.insert(key).second;
    }
    if (first)
    {
        if (path.empty())
            GfxLog(glvSevere, "Font \"%s\" resolves to no font file", face.c_str());
        else
            GfxLog(glvMinor, "Font \"%s\" (weight %d%s) resolves to %s", face.c_str(), weight,
                   italic ? ", italic" : "", path.c_str());
    }
    return path;
}
