#pragma once
// Keeping the data folder sound: one server per folder, a check of the database at
// start, rolling snapshots, and restoring one of them.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tcloud {

// Takes the data folder for this process (until it ends). False, with why, when
// another process holds it.
bool lockDataFolder(const std::string& dataDir, std::string& why);

// What is wrong with the folder's database file, one line each; empty when sound.
// Damage inside stored records is found when the store loads them.
std::vector<std::string> checkDatabase(const std::string& dataDir);

// A clean stop leaves a mark naming the database file exactly as it was left (its
// device, inode, size, and times of change, which any write or time reset moves on).
// Made only after a stop that left no write-ahead log and no damaged record behind.
void markCleanStop(const std::string& dataDir);
// True when the folder's database is still exactly as the last clean stop left it: its
// records were all checked or written by tindrel-cloud, and need no check at this start.
// The mark is used up: a start after a crash checks everything again.
bool takeCleanStop(const std::string& dataDir);

// True when SQLite finds the file itself damaged (its pages, not a record inside them).
bool pagesDamaged(const std::string& dataDir);

// For a start on a damaged file anyway: every row still readable in its pages (a file cut
// short keeps its first part) is written into a new file, the damaged one kept in
// <dataDir>/replaced-TIME/. What was done, for the user; throws with the reason on failure.
std::string salvageDatabase(const std::string& dataDir);

// Copies of the database (through SQLite's backup API, kept compressed) and of the
// stored objects (hard links: object files are never rewritten, so a snapshot costs
// no room for them) in <dataDir>/snapshots/<time>/.
// A snapshot is taken when the newest is older than the interval and data changed
// since; the oldest are removed beyond `kept`.
class Snapshots {
public:
    Snapshots(std::string dataDir, std::chrono::seconds interval, size_t kept);
    ~Snapshots();
    void start();
    // Takes one now; its folder name. Throws on failure.
    std::string take();

private:
    void run();
    bool due();
    void prune();

    std::string dir_, folder_;
    std::chrono::seconds interval_;
    size_t kept_;
    std::chrono::system_clock::time_point last_{};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

// Puts snapshot `name` (a folder in <dataDir>/snapshots, or a path to one; its database
// compressed or not) in place of the folder's database and objects, which are moved
// aside first; the snapshot's database is checked before anything is moved. Returns what was
// done, for the user; throws with the reason on failure.
std::string restoreSnapshot(const std::string& dataDir, const std::string& name);

} // namespace tcloud
