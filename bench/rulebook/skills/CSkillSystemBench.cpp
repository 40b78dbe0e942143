/*
 * Compares building a complete CSkillSystem with merely reading the same sections' keys and
 * strings through the configuration object. TSkillTree prepares a temporary copy of the data files
 * with a generated skill file, makes its run directory the current one and starts the engine and
 * the content library there; its destructor takes all of that down again. The current directory
 * belongs to the whole process, so two trees must not be alive at once. Both benchmarks work on a
 * ready tree and report time per section.
 */
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include "bedrock/core/CEngineCoreGlobals.h"
#include "platform/files/Profile.h"
#include "platform/process/Process.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/skills/CSkillSystem.h"

namespace
{
// Every key a targeted damage skill's loading reads, in its order.
constexpr const char* c_Keys[] = {
    "Skill Type", "Valid Targets", "Invalid Targets", "Min Valid State",
    "Max Valid State", "Valid Owners", "Invalid Owners", "Valid Buy Place",
    "Invalid Buy Place", "Discipline", "Sunpower", "Range Factors",
    "Action Points", "Cooldown", "SunPowerDamage", "Auto Cast",
    "Use Before Battle", "Use After Battle", "Damage Factors", "Effect",
    "Duration Factors", "Parameter Factors", "Radius Factors", "Icon Index",
    "Caster Effect", "Projectile Object", "Target Effect Object", "Target Instant Effect Object",
    "Flight Speed", "Cast Effect", "Target Effect"};

// Used both to write the sections and to look them up, so the two sides cannot drift apart.
std::string SectionName(int64_t i) { return "Generated Skill " + std::to_string(i); }

// A copy of the sample tree whose Skills.dat holds `sections` generated skills, with the
// engine and the content library started on it. Lives for one benchmark.
class TSkillTree
{
public:
    explicit TSkillTree(int64_t sections)
    {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // picked.
        char pattern[] = "/tmp/qv-bench-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        m_Root = pattern;
        std::error_code error;
        std::filesystem::copy(std::filesystem::path(QV_SOURCE_DIR) / "DataFiles", m_Root / "DataFiles",
                              std::filesystem::copy_options::recursive, error);
        std::filesystem::create_directories(m_Root / "run", error);
        std::ofstream skills(m_Root / "DataFiles/Content/Skills/Skills.dat", std::ios::trunc);
        const char* const disciplines[] = {"Materialism", "Polemics", "Industrialism", "Enlightment", "Politics"};
        // The values vary with the index: section 23 gets Enlightment (23 % 5 = 3) and a Sunpower
        // of 3 (23 % 20).
        for (int64_t i = 0; i < sections; ++i)
            skills << "[" << SectionName(i) << "]\nSkill Type=TargetedDamageSkill\nValid Targets=FightingElement\n"
                   << "Valid Buy Place=Academium\nDiscipline=" << disciplines[i % 5] << "\nSunpower=" << i % 20
                   << "\nRange Factors=1, 0.2\nAction Points=3\nCooldown=2\nAuto Cast=1\nUse Before Battle=0\n"
                   << "Use After Battle=1\nDamage Factors=-5, -1.5\nEffect=Weakness\nIcon Index=" << i << "\n\n";
        // Closing flushes the buffered sections to disk before the engine opens the file.
        skills.close();
        // Saved before the change below, so the destructor can go back even when a later step
        // fails.
        m_Previous = GetCurrentDirectory();
        if (error || !SetCurrentDirectory((m_Root / "run").string()))
            return;
        FlushPrivateProfileCache();
        m_Core.m_ProcessRole = prClient;
        m_Engine = CoreGlobalsCreate(&m_Core, nullptr);
        if (!m_Engine)
            return;
        // The engine is linked into m_Core before the content library is created from that same
        // object.
        m_Core.m_EngineGlobals = m_Engine;
        ContentGlobalsCreate(&m_Core, &m_Content);
        m_Core.m_ContentGlobals = m_Content;
        // The system has to report one skill more than the generated sections, 17 for 16; any
        // other number means the file was not loaded as written, and the benchmark is skipped.
        m_Ready = m_Content && m_Content->GetSkillSystem()->GetNumOfSkills() == sections + 1;
    }
    // Also runs after a partial setup, hence the tests. The engine shuts down while the content
    // library still exists, the content goes before the engine, and the directory is restored
    // before the tree that contains it is removed. m_Core is a member, so it outlives both objects
    // that were given its address.
    ~TSkillTree()
    {
        if (m_Engine)
            m_Engine->Shutdown();
        delete m_Content;
        delete m_Engine;
        if (!m_Previous.empty())
            (void)SetCurrentDirectory(m_Previous);
        std::error_code error;
        if (!m_Root.empty())
            std::filesystem::remove_all(m_Root, error);
    }
    bool IsReady() const { return m_Ready; }
    CContentGlobals& Content() { return *m_Content; }
    CCoreGlobals& Core() { return m_Core; }

private:
    std::filesystem::path m_Root;
    std::string m_Previous;
    CCoreGlobals m_Core;
    CEngineCoreGlobals* m_Engine = nullptr;
    CContentGlobals* m_Content = nullptr;
    bool m_Ready = false;
};

void PerSection(benchmark::State& state)
{
    // Time divided by iterations times sections: 640 us for a load of 64 sections gives 10 us.
    state.counters["per_section"] = benchmark::Counter(
        static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The whole skill system built from the four files (the files stay parsed in the
// configuration object, as after start-up). Unit: time per Skills.dat section.
void BM_SkillSystemLoad(benchmark::State& state)
{
    TSkillTree tree(state.range(0));
    if (!tree.IsReady())
    {
        state.SkipWithError("cannot set up the skill files");
        return;
    }
    for (auto _ : state)
    {
        // A separate system beside the tree's own. It is destroyed at the end of each iteration,
        // so the measured time includes its destruction.
        auto system = std::make_unique<CSkillSystem>(tree.Content());
        benchmark::DoNotOptimize(system->GetNumOfSkills());
    }
    PerSection(state);
}
BENCHMARK(BM_SkillSystemLoad)->Arg(16)->Arg(64)->Arg(127)->Unit(benchmark::kMicrosecond);

// The baseline: the same sections' keys and strings read through the configuration object alone.
void BM_ReadSkillKeysOnly(benchmark::State& state)
{
    TSkillTree tree(state.range(0));
    if (!tree.IsReady())
    {
        state.SkipWithError("cannot set up the skill files");
        return;
    }
    const char* file = CSkillSystem::c_SkillsFile;
    char value[255];
    for (auto _ : state)
        for (int64_t i = 0; i < state.range(0); ++i)
        {
            // Building the name is part of the measured time. The loop below also asks for keys
            // the generated sections lack, such as Invalid Targets, so failed lookups count too.
            const std::string section = SectionName(i);
            for (const char* key : c_Keys)
                benchmark::DoNotOptimize(
                    tree.Core().GetConfigString(section.c_str(), key, "", value, sizeof(value), file));
            benchmark::DoNotOptimize(
                tree.Core().GetStringFromStringTable("SKILL NAMES", section.c_str(), u"", "Strings/SkillStrings.dat"));
            benchmark::DoNotOptimize(
                tree.Core().GetStringFromStringTable("SKILL TOOLTIPS", section.c_str(), u"", "Strings/SkillStrings.dat"));
        }
    PerSection(state);
}
BENCHMARK(BM_ReadSkillKeysOnly)->Arg(16)->Arg(64)->Arg(127)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
