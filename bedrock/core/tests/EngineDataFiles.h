/*
 * Builds a map from relative path to file text. One block of allocator settings is repeated under
 * each section name of the client and server settings, and short fixed texts fill the remaining
 * entries.
 */
#pragma once
#include <map>
#include <string>

// The files of the smallest install the engine starts from (name below DataFiles, text),
// for the tests' throw-away installs and the session fuzzer's.
inline std::map<std::string, std::string> EngineDataFiles()
{
    const std::string alloc = "MaxElementSize=2368\nEstimatedNoElements=0\nNoElementsGrowth=16\n"
                              "SizeOfRevPosDataTable=64\nLogSizeOfRevPosHT=6\n"
                              "SizeOfRevPosZoomedDataTable=64\nLogSizeOfZoomedRevPosHT=6\n"
                              "SizeOfRevPosCountyDataTable=16\nLogSizeOfCountyRevPosHT=4\n";
    std::string client;
    for (const char* section : {"ClientAlloc", "OfflineAlloc", "OfflineAllocDebug", "HistoryAlloc",
                                "AdminAlloc", "NoCommAlloc"})
        client += std::string("[") + section + "]\n" + alloc;
    std::string server;
    for (const char* section : {"Alloc", "AllocDebug", "ProtoAlloc"})
        server += std::string("[") + section + "]\n" + alloc;
    // Some entries depend on each other: the strings index names Strings/MMIText.ini, and that
    // file is supplied below Lang/English, the language that Quelvaris.ini selects. Change them
    // together.
    return {
        {"Client.ini", client},
        {"Srv.ini", server},
        {"Debug.ini", "[Debug]\nReadDatFile=1\n"},
        {"Quelvaris.ini", "[AI]\nActive=1\n[Lang]\nLang=English\n"},
        {"Core/CoreIndex.zqx", "; none\n"},
        {"Content/ContentIndex.zqx", "; none\n"},
        {"Content/StringsIndex.zqx", "Strings/MMIText.ini\n"},
        {"Lang/English/Strings/MMIText.ini", "[Text]\nHello=Hello\n"},
    };
}
