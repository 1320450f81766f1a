#include "storage/AdvisoryFileLock.h"
#include "storage/SafeFileWrite.h"
#include "storage/SaveTarget.h"
#include "support/OtherUser.h"
#include "support/ShareMount.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace vellora::test;

namespace
{
constexpr uid_t root = 0, saver = spareUser, planter = otherSpareUser;
const juce::String newText = "the new project, the saver's alone";
constexpr const char* plantersText = "the planter's own file";

/** A file as the system shows it without following a link. */
struct Seen
{
    bool there = false;
    mode_t mode = 0;
    uid_t owner = 0;
    std::string text;

    bool operator== (const Seen& other) const
    {
        return there == other.there && mode == other.mode && owner == other.owner && text == other.text;
    }
};

Seen seen (const juce::File& file)
{
    struct stat info {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};
    return { true, info.st_mode, info.st_uid, S_ISREG (info.st_mode) ? file.loadFileAsString().toStdString() : "" };
}

void makeFolder (const juce::File& folder, uid_t owner, mode_t mode)
{
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_EQ (::chown (folder.getFullPathName().toRawUTF8(), owner, spareGroup), 0);
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), mode), 0);
}

void makeFile (const juce::File& file, uid_t owner, mode_t mode, const juce::String& text)
{
    ASSERT_TRUE (file.replaceWithText (text));
    ASSERT_EQ (::chown (file.getFullPathName().toRawUTF8(), owner, spareGroup), 0);
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), mode), 0);
}

/** Every name below a folder that holds `text` or is a temporary file of a
    save, with what the system shows of it. */
std::vector<std::pair<std::string, Seen>> filesHoldingOrTemporary (const juce::File& folder, const juce::String& text)
{
    namespace fs = std::filesystem;
    std::vector<std::pair<std::string, Seen>> found;
    const fs::path top (folder.getFullPathName().toStdString());
    for (const auto& entry : fs::recursive_directory_iterator (top))
    {
        const auto file = juce::File (entry.path().string());
        const auto what = seen (file);
        if (file.getFileName().startsWith (".vellora-") || (S_ISREG (what.mode) && juce::String (what.text).contains (text)))
            found.emplace_back (fs::relative (entry.path(), top).string(), what);
    }
    return found;
}

/** What the saving process saw of the new file just before its move, when
    it was open to anyone but its owner: said after the save's answer. */
std::string newFileGivenAway;

/** The new files of saves in `folder`, seen just before the move: each must
    be readable by its owner alone (the saver's strict umask, or the mode of
    the saver's own file it replaces), and be the saving user's (`who`) or
    the saver's, whose file root keeps as theirs. */
void lookAtNewFilesIn (const juce::File& folder, uid_t who)
{
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, ".vellora-*"))
    {
        const auto what = seen (file);
        if ((what.mode & 077) != 0 || (what.owner != saver && what.owner != who))
            newFileGivenAway += " (the new file " + file.getFileName().toStdString() + " was open to others: owner "
                              + std::to_string (what.owner) + ")";
    }
}

/** Saves `text` under `name` as `who` (root in this process, the saver in a
    child that has become them) with a strict umask: "saved", or the reason
    given; and what was seen of the new file, if it was given away. */
std::string saveAs (uid_t who, const juce::File& name, const juce::String& text)
{
    const auto save = [&]
    {
        newFileGivenAway.clear();
        const auto mask = ::umask (077);
        juce::String whyNot;
        const auto saved = writeFileSafely (name, text, &whyNot);
        ::umask (mask);
        return (saved ? std::string ("saved") : whyNot.toStdString()) + newFileGivenAway;
    };
    if (who == root)
        return save();
    return runAsUser (who, spareGroup, {}, save).value_or ("the child couldn't become the saver");
}
} // namespace

TEST (SaveRace, AnotherUserWhoChangesANameWhileASaveRunsGetsNothingOfIt)
{
    if (! canPlayOtherUsers())
        GTEST_SKIP() << "needs root, to play the saver and another user who races the save";

    // A folder everyone shares (sticky, as /tmp) and one without the sticky
    // bit that the other user made; the saver's private folder (root's, when
    // root saves) with the file the other user is after.
    struct Scene
    {
        TempFolder top;
        juce::File sticky = top / "sticky", plain = top / "plain";
        juce::File victimFolder;
        juce::File victimFile;

        explicit Scene (uid_t who)
            : victimFolder (top / (who == root ? "private" : "home")), victimFile (victimFolder.getChildFile ("notes.vl"))
        {
            ::chmod (top.get().getFullPathName().toRawUTF8(), 0755);
            makeFolder (sticky, root, 01777);
            makeFolder (plain, planter, 0777);
            makeFolder (victimFolder, who, 0700);
            makeFile (victimFile, who, 0600, "the saver's private notes");
            makeFolder (sticky.getChildFile ("shared"), planter, 0777);
            makeFile (sticky.getChildFile ("planted"), planter, 0666, plantersText);
            makeFile (plain.getChildFile ("planted"), planter, 0666, plantersText);
            makeFile (plain.getChildFile ("own.vl"), saver, 0600, "the saver's old project");
            ::symlink (victimFolder.getFullPathName().toRawUTF8(), sticky.getChildFile ("swap").getFullPathName().toRawUTF8());
            ::lchown (sticky.getChildFile ("swap").getFullPathName().toRawUTF8(), planter, spareGroup);
        }
    };

    // What the other user does, and when; what the save then says (a part
    // of it), or "saved" where the move can't be told from a save that won.
    struct Deed
    {
        std::function<void (const Scene&)> act;     // as the other user
        std::function<bool (const Scene&)> wasDone; // seen once the save is over
    };
    struct Race
    {
        const char* what;
        const char* name; // saved under, below the test's folder
        std::vector<SaveMoment> moments; // the deed is done at each of them, in turn
        Deed deed;
        const char* said;
    };

    const auto isLink = [] (const juce::File& file) { return S_ISLNK (seen (file).mode); };
    const Deed linkToVictim {
        [] (const Scene& scene)
        { ::symlink (scene.victimFile.getFullPathName().toRawUTF8(), scene.sticky.getChildFile ("victim.vl").getFullPathName().toRawUTF8()); },
        [=] (const Scene& scene) { return isLink (scene.sticky.getChildFile ("victim.vl")); }
    };
    const Deed hardLinkOfTheirs {
        [] (const Scene& scene)
        {
            ::link (scene.sticky.getChildFile ("planted").getFullPathName().toRawUTF8(),
                    scene.sticky.getChildFile ("victim.vl").getFullPathName().toRawUTF8());
        },
        [] (const Scene& scene) { return seen (scene.sticky.getChildFile ("victim.vl")).text == plantersText; }
    };
    const Deed swapOwnForTheirs {
        [] (const Scene& scene)
        {
            const auto own = scene.plain.getChildFile ("own.vl").getFullPathName();
            ::rename (own.toRawUTF8(), scene.plain.getChildFile ("moved-away.vl").getFullPathName().toRawUTF8());
            ::link (scene.plain.getChildFile ("planted").getFullPathName().toRawUTF8(), own.toRawUTF8());
        },
        [] (const Scene& scene) { return scene.plain.getChildFile ("moved-away.vl").existsAsFile(); }
    };
    const Deed moveOwnAwayThenPutTheirsThere {
        [step = 0] (const Scene& scene) mutable
        {
            const auto own = scene.plain.getChildFile ("own.vl").getFullPathName();
            if (step++ == 0)
                ::rename (own.toRawUTF8(), scene.plain.getChildFile ("moved-away.vl").getFullPathName().toRawUTF8());
            else
                ::link (scene.plain.getChildFile ("planted").getFullPathName().toRawUTF8(), own.toRawUTF8());
        },
        [] (const Scene& scene) { return seen (scene.plain.getChildFile ("own.vl")).text == plantersText; }
    };
    const Deed moveOwnAway {
        [] (const Scene& scene)
        {
            ::rename (scene.plain.getChildFile ("own.vl").getFullPathName().toRawUTF8(),
                      scene.plain.getChildFile ("moved-away.vl").getFullPathName().toRawUTF8());
        },
        [] (const Scene& scene) { return scene.plain.getChildFile ("moved-away.vl").existsAsFile(); }
    };
    const Deed exchangeFolderForLink {
        [] (const Scene& scene)
        {
            const auto folder = scene.sticky.getFullPathName();
            ::renameat2 (AT_FDCWD, (folder + "/shared").toRawUTF8(), AT_FDCWD, (folder + "/swap").toRawUTF8(), RENAME_EXCHANGE);
        },
        [=] (const Scene& scene) { return isLink (scene.sticky.getChildFile ("shared")); }
    };
    const Deed linkWhereFolderWasMissing {
        [] (const Scene& scene)
        { ::symlink (scene.victimFolder.getFullPathName().toRawUTF8(), scene.sticky.getChildFile ("later").getFullPathName().toRawUTF8()); },
        [=] (const Scene& scene) { return isLink (scene.sticky.getChildFile ("later")); }
    };

    const auto putThere = "Another program put something at victim.vl while it was saved";
    const auto renamed = "was renamed or moved while the file was being written";
    const Race races[] = {
        { "a link to the saver's private file put at a new name", "sticky/victim.vl", { SaveMoment::written }, linkToVictim, putThere },
        { "the same, once the name was looked at again", "sticky/victim.vl", { SaveMoment::checked }, linkToVictim, putThere },
        { "the same, just before the move", "sticky/victim.vl", { SaveMoment::moving }, linkToVictim, putThere },
        { "a hard link of another user's open file put at a new name", "sticky/victim.vl", { SaveMoment::written },
          hardLinkOfTheirs, putThere },
        { "the same, once the name was looked at again", "sticky/victim.vl", { SaveMoment::checked }, hardLinkOfTheirs, putThere },
        { "the same, just before the move", "sticky/victim.vl", { SaveMoment::moving }, hardLinkOfTheirs, putThere },
        { "the saver's own file swapped for another user's hard link", "plain/own.vl", { SaveMoment::written },
          swapOwnForTheirs, "own.vl was replaced by another program while it was saved" },
        { "the same, once the name was looked at again", "plain/own.vl", { SaveMoment::checked }, swapOwnForTheirs,
          "own.vl was replaced by another program while it was saved" },
        { "the same, just before the move", "plain/own.vl", { SaveMoment::moving }, swapOwnForTheirs,
          "own.vl was replaced by another program while it was saved" },
        { "the saver's old file moved away: the new file takes the name it left free", "plain/own.vl",
          { SaveMoment::written }, moveOwnAway, "saved" },
        { "the same, and another user's file put at the freed name just before the move", "plain/own.vl",
          { SaveMoment::written, SaveMoment::moving }, moveOwnAwayThenPutTheirsThere,
          "Another program put something at own.vl while it was saved" },
        { "the same, once the name was looked at again", "plain/own.vl", { SaveMoment::written, SaveMoment::checked },
          moveOwnAwayThenPutTheirsThere, "Another program put something at own.vl while it was saved" },
        { "a folder on the way exchanged for a link to the saver's private folder as the walk reaches it",
          "sticky/shared/notes.vl", { SaveMoment::walking }, exchangeFolderForLink, renamed },
        { "the same, once the path is walked", "sticky/shared/notes.vl", { SaveMoment::walked }, exchangeFolderForLink, renamed },
        { "the same, once the new file is written", "sticky/shared/notes.vl", { SaveMoment::written }, exchangeFolderForLink, renamed },
        { "a missing folder on the way that appears as a link to the saver's private folder", "sticky/later/notes.vl",
          { SaveMoment::walked }, linkWhereFolderWasMissing, "Its folder is missing or can't be written." },
    };

    for (const auto who : { root, saver })
        for (const auto& race : races)
        {
            SCOPED_TRACE (juce::String (who == root ? "root: " : "a user: ") + race.what);
            Scene scene (who);
            const auto victimBefore = seen (scene.victimFile);
            const auto theirsBefore = seen (scene.sticky.getChildFile ("planted"));

            const UserOnCall other (planter, spareGroup, [&] { race.deed.act (scene); });
            ASSERT_TRUE (other.isReady());
            const auto savedIn = (scene.top / race.name).getParentDirectory();
            watchSaveMoments ([&, next = race.moments.begin()] (SaveMoment moment) mutable
            {
                if (next != race.moments.end() && moment == *next && other.actNow())
                    ++next;
                if (moment == SaveMoment::moving)
                    lookAtNewFilesIn (savedIn, who);
            });
            const auto answer = saveAs (who, scene.top / race.name, newText);
            watchSaveMoments ({});

            EXPECT_TRUE (race.deed.wasDone (scene)) << "the other user's deed";
            EXPECT_TRUE (answer == race.said || (juce::String (race.said) != "saved" && juce::String (answer).contains (race.said)))
                << answer;

            // The saver's private file and the other user's own are as they
            // were, and the saver's private folder holds nothing new.
            EXPECT_EQ (seen (scene.victimFile), victimBefore);
            EXPECT_EQ (scene.victimFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
            EXPECT_EQ (seen (scene.sticky.getChildFile ("planted")), theirsBefore);
            EXPECT_EQ (seen (scene.plain.getChildFile ("planted")).text, plantersText);
            if (scene.plain.getChildFile ("moved-away.vl").exists())
            {
                EXPECT_EQ (scene.plain.getChildFile ("moved-away.vl").loadFileAsString(), "the saver's old project");
            }

            // No temporary file anywhere, and the new text only where it was
            // saved, the saver's (or the old file's owner's) and readable by
            // its owner alone.
            const auto holding = filesHoldingOrTemporary (scene.top.get(), newText);
            if (answer == "saved")
            {
                ASSERT_EQ (holding.size(), 1u);
                EXPECT_EQ (holding[0].first, race.name);
                EXPECT_EQ (holding[0].second.owner, saver);
                EXPECT_EQ (holding[0].second.mode & 07777, 0600u);
            }
            else
            {
                for (const auto& [name, what] : holding)
                    ADD_FAILURE() << name << " holds the new text, or is a temporary file left (owner " << what.owner << ")";
            }
        }
}

namespace
{
/** Copies of the program saving one file, each on a thread of its own, held
    at the save's moments and let on one step at a time, so that a test plays
    any order of their looks and moves. A save that waits for another's turn
    is not held: it goes on by itself once it has the turn, up to its next
    moment. */
class CopiesSaving
{
public:
    CopiesSaving (const juce::File& target, int copies) : saves ((size_t) copies)
    {
        watchSaveMoments ([this] (SaveMoment moment) { reached (moment); });
        for (int n = 0; n < copies; ++n)
            saves[(size_t) n].thread = std::thread ([this, target, n]
            {
                thisCopy = n;
                juce::String whyNot;
                const bool saved = writeFileSafely (target, textOf (n), &whyNot);
                const std::scoped_lock hold (mutex);
                saves[(size_t) n].said = saved ? "saved" : whyNot;
                saves[(size_t) n].done = true;
                changed.notify_all();
            });
    }

    ~CopiesSaving()
    {
        finish();
        watchSaveMoments ({});
    }

    static juce::String textOf (int copy) { return "the text of copy " + juce::String (copy + 1); }

    /** Lets copy `n` on until it is held at `moment` (or, with none, until
        it is done), waits for another's turn, or is done. */
    void runTo (int n, std::optional<SaveMoment> moment)
    {
        std::unique_lock hold (mutex);
        auto& save = saves[(size_t) n];
        for (;;)
        {
            changed.wait (hold, [&] { return save.done || save.held || save.waiting; });
            if (save.done || ! save.held)
                return;
            if (moment == save.at)
                return;
            save.held = false;
            save.go = true;
            changed.notify_all();
        }
    }

    /** Lets every copy run to its end. */
    void finish()
    {
        {
            const std::scoped_lock hold (mutex);
            freeRun = true;
            changed.notify_all();
        }
        for (auto& save : saves)
            if (save.thread.joinable())
                save.thread.join();
    }

    /** What copy `n` said: "saved", or why not. */
    juce::String said (int n) const { return saves[(size_t) n].said; }

    /** The copies whose new files took the name, in the order they took it. */
    std::vector<int> moves() const { return moved; }

private:
    struct Save
    {
        std::thread thread;
        SaveMoment at = SaveMoment::walking;
        bool held = false, go = false, waiting = false, done = false;
        juce::String said;
    };

    void reached (SaveMoment moment)
    {
        if (thisCopy < 0)
            return; // a save of no copy's
        std::unique_lock hold (mutex);
        auto& save = saves[(size_t) thisCopy];
        if (moment == SaveMoment::moved)
            moved.push_back (thisCopy);
        if (moment == SaveMoment::waiting)
        {
            save.waiting = true;
            changed.notify_all();
            return;
        }
        save.waiting = false;
        save.at = moment;
        save.held = true;
        changed.notify_all();
        changed.wait (hold, [&] { return save.go || freeRun; });
        save.go = false;
        save.held = false;
    }

    static thread_local int thisCopy;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Save> saves;
    std::vector<int> moved;
    bool freeRun = false;
};

thread_local int CopiesSaving::thisCopy = -1;

/** The text the thread's copy is saving. */
thread_local juce::String textSaving;
} // namespace

TEST (SaveRace, CopiesOfTheProgramSavingOneFileTakeTurnsAndNeverLoseASavedText)
{
    // Copies of the program save one file at once, their looks and moves
    // interleaved: a save said to be saved is at the name unless a later
    // one said so too, and no saved text is ever left under another name.
    using vellora::test::ShareMount;
    TempFolder local;
    ShareMount smb (ShareMount::Rules::smb), nfs (ShareMount::Rules::nfs), numbered (ShareMount::Rules::numbered);
    ASSERT_TRUE (smb.isMounted() && nfs.isMounted() && numbered.isMounted());
    const struct
    {
        const char* what;
        juce::File folder;
    } places[] = {
        { "local disk", local.get() },
        { "an SMB share", smb.folder() },
        { "an NFS share", nfs.folder() },
        { "a share that numbers each name apart", numbered.folder() },
    };

    // Each step lets one copy (0, 1, 2) on to a moment, or to its end.
    struct Step
    {
        int copy;
        std::optional<SaveMoment> to;
    };
    const struct
    {
        const char* what;
        std::vector<Step> steps;
    } orders[] = {
        { "two copies look, a third saves, then the two move in turn, one's exchange between the other's and its "
          "second look",
          { { 1, SaveMoment::checked }, { 2, SaveMoment::checked }, { 0, {} }, { 1, SaveMoment::exchanged },
            { 2, SaveMoment::exchanged }, { 1, {} }, { 2, {} } } },
        { "one copy looks, another saves, then the first moves",
          { { 1, SaveMoment::checked }, { 0, {} }, { 1, {} } } },
        { "one copy's new file takes the name as another looks",
          { { 0, SaveMoment::moved }, { 1, SaveMoment::checked }, { 2, SaveMoment::written }, { 0, {} }, { 1, {} },
            { 2, {} } } },
        { "each copy in turn", { { 0, {} }, { 1, {} }, { 2, {} } } },
    };

    for (const auto& place : places)
        for (const auto& order : orders)
        {
            SCOPED_TRACE (juce::String (place.what) + ": " + order.what);
            const auto target = place.folder.getChildFile ("talk.vl");
            ASSERT_TRUE (target.replaceWithText ("the old project"));
            std::vector<int> saved, moves;
            {
                CopiesSaving copies (target, 3);
                for (const auto& step : order.steps)
                    copies.runTo (step.copy, step.to);
                copies.finish();
                for (int n = 0; n < 3; ++n)
                    if (copies.said (n) == "saved")
                        saved.push_back (n);
                moves = copies.moves();
            }

            // The last of the saves said to be saved is at the name.
            ASSERT_FALSE (saved.empty()) << "at least one save goes through";
            std::optional<int> last;
            for (const auto copy : moves)
                if (std::find (saved.begin(), saved.end(), copy) != saved.end())
                    last = copy;
            ASSERT_TRUE (last.has_value());
            EXPECT_EQ (target.loadFileAsString(), CopiesSaving::textOf (*last));

            // Nothing else is left in the folder: no saved text under another name, no temporary file.
            for (const auto& file : place.folder.findChildFiles (juce::File::findFiles, false, "*"))
            {
                if (file != target)
                    ADD_FAILURE() << file.getFileName() << " is left, holding " << file.loadFileAsString();
                file.deleteFile();
            }
        }
}

TEST (SaveRace, EightCopiesSavingOneFileAtOnceLeaveTheLastSavedTextAtTheName)
{
    // Eight copies save a 4 KB file over and over at the same moment; many
    // are refused, and every one said to be saved holds until the next.
    TempFolder folder;
    const auto target = folder / "talk.vl";
    ASSERT_TRUE (target.replaceWithText ("the old project"));

    constexpr int copies = 8, savesEach = 100;
    std::mutex mutex;
    std::vector<juce::String> movedTexts; // the texts whose files took the name, in order
    watchSaveMoments ([&] (SaveMoment moment)
    {
        if (moment == SaveMoment::moved)
        {
            const std::scoped_lock hold (mutex);
            movedTexts.push_back (textSaving);
        }
    });

    std::vector<std::set<juce::String>> savedBy ((size_t) copies);
    std::vector<std::thread> threads;
    for (int copy = 0; copy < copies; ++copy)
        threads.emplace_back ([&, copy]
        {
            for (int n = 0; n < savesEach; ++n)
            {
                textSaving = "copy " + juce::String (copy) + ", save " + juce::String (n) + ": "
                           + juce::String::repeatedString ("x", 4096);
                if (writeFileSafely (target, textSaving))
                    savedBy[(size_t) copy].insert (textSaving);
            }
        });
    for (auto& thread : threads)
        thread.join();
    watchSaveMoments ({});

    std::set<juce::String> saved;
    for (const auto& texts : savedBy)
        saved.insert (texts.begin(), texts.end());
    ASSERT_FALSE (saved.empty());
    std::optional<juce::String> last;
    for (const auto& text : movedTexts)
        if (saved.count (text) != 0)
            last = text;
    ASSERT_TRUE (last.has_value());
    EXPECT_EQ (target.loadFileAsString(), *last);
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "nothing is left beside it";
}

TEST (SaveRace, WhereAShareTakesNoLocksASaveNeverWaitsForATurn)
{
    // A share whose server refuses every lock: a save's own brand-new file
    // is refused its lock too, so a refusal says nothing of another save,
    // and no save waits for a turn there. Linux's SMB client tests a lock by
    // trying it on the server, and, refused, says that a lock for writing
    // holds just the byte asked: a lock of this program's kind, to look at.
    using vellora::test::ShareMount;
    const struct
    {
        const char* what;
        ShareMount::Rules rules;
        int lockError;
        bool testsProbe;
    } shares[] = {
        { "an SMB share whose server refuses every lock, as the client tests it", ShareMount::Rules::smb, EACCES, true },
        { "an SMB share that answers every test of a lock with its error", ShareMount::Rules::smb, EACCES, false },
        { "an NFS share without a lock manager", ShareMount::Rules::nfs, ENOLCK, false },
    };

    for (const auto& share : shares)
    {
        SCOPED_TRACE (share.what);
        ShareMount mount (share.rules, share.lockError, share.testsProbe);
        ASSERT_TRUE (mount.isMounted());
        const auto target = mount.folder().getChildFile ("talk.vl");
        ASSERT_TRUE (target.replaceWithText ("the old project"));

        bool waited = false;
        watchSaveMoments ([&] (SaveMoment moment) { waited = waited || moment == SaveMoment::waiting; });
        juce::String whyNot;
        const bool saved = writeFileSafely (target, "the new project", &whyNot);
        watchSaveMoments ({});

        EXPECT_TRUE (saved) << whyNot;
        EXPECT_FALSE (waited) << "no other save had a turn to wait for";
        EXPECT_EQ (target.loadFileAsString(), saved ? "the new project" : "the old project");
    }
}

TEST (SaveRace, AUserWhoMayOnlyReadAFileCantHoldItsSavesOff)
{
    if (! canPlayOtherUsers())
        GTEST_SKIP() << "needs root, to play a user who may only read the file";

    // Another user may read the saver's file, not write it: a read lock of
    // theirs, of any bytes, is no save of this program's (a save's turn is a
    // lock for writing), and a save never waits for it. Let go as soon as a
    // save begins to wait, so that the test ends at once either way.
    const struct
    {
        const char* what;
        off_t start, length;
    } locks[] = {
        { "a read lock of just the byte a save's lock covers", (off_t) 0x7ffffffffffffffe, 1 },
        { "a read lock of the whole file", 0, 0 },
    };

    for (const auto& lock : locks)
    {
        SCOPED_TRACE (lock.what);
        TempFolder folder;
        ::chmod (folder.get().getFullPathName().toRawUTF8(), 0755);
        const auto target = folder / "talk.vl";
        makeFile (target, root, 0644, "the old project");

        const auto path = target.getFullPathName().toStdString();
        const UserOnCall reader (planter, spareGroup, [path, lock, fd = -1] () mutable
        {
            if (fd >= 0)
            {
                ::close (std::exchange (fd, -1));
                return;
            }
            fd = ::open (path.c_str(), O_RDONLY);
            struct flock range {};
            range.l_type = F_RDLCK;
            range.l_whence = SEEK_SET;
            range.l_start = lock.start;
            range.l_len = lock.length;
            if (fd >= 0 && ::fcntl (fd, F_OFD_SETLK, &range) != 0)
                ::close (std::exchange (fd, -1));
        });
        ASSERT_TRUE (reader.isReady());
        ASSERT_TRUE (reader.actNow());
        {
            struct flock held {};
            held.l_type = F_WRLCK;
            held.l_whence = SEEK_SET;
            held.l_start = lock.start;
            held.l_len = lock.length;
            const int fd = ::open (path.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE (fd, 0);
            const auto asked = ::fcntl (fd, F_OFD_GETLK, &held);
            ::close (fd);
            ASSERT_EQ (asked, 0);
            ASSERT_EQ (held.l_type, F_RDLCK) << "the reader holds the lock";
        }

        bool waited = false;
        watchSaveMoments ([&] (SaveMoment moment)
        {
            if (moment == SaveMoment::waiting && ! std::exchange (waited, true))
                reader.actNow();
        });
        juce::String whyNot;
        const bool saved = writeFileSafely (target, newText, &whyNot);
        watchSaveMoments ({});

        EXPECT_TRUE (saved) << whyNot;
        EXPECT_FALSE (waited) << "the save waited for a reader's lock";
        EXPECT_EQ (target.loadFileAsString(), newText);
    }
}

TEST (SaveRace, ASaveHeldOffByATurnThatNeverEndsGoesOnWithoutIt)
{
    // A copy of the program stopped in the middle of its turn (a share that
    // stalls, a debugger) holds its lock on the file for good: a save waits
    // for it a while, then goes on as if saves took no turns.
    TempFolder folder;
    const auto target = folder / "talk.vl";
    ASSERT_TRUE (target.replaceWithText ("the old project"));
    const AdvisoryFileLock stoppedCopysTurn (target);
    ASSERT_TRUE (stoppedCopysTurn.isHeld());

    bool waited = false;
    watchSaveMoments ([&] (SaveMoment moment) { waited = waited || moment == SaveMoment::waiting; });
    juce::String whyNot;
    const bool saved = writeFileSafely (target, newText, &whyNot);
    watchSaveMoments ({});

    EXPECT_TRUE (waited);
    EXPECT_TRUE (saved) << whyNot;
    EXPECT_EQ (target.loadFileAsString(), newText);
}
