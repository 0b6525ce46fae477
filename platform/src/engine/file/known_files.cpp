#include "engine/file/known_files.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>

namespace platform_impl {
namespace {

struct Entry {
    std::shared_ptr<FileFacts> facts;
    long users = 0;
};

class KnownFiles {
public:
    std::shared_ptr<FileFacts> find(const std::string& path)
    {
        FileIdentity identity;
        if (!identifyFile(path, identity)) {
            auto unknown = std::make_shared<FileFacts>(path, nullptr);
            unknown->hold();
            return unknown;
        }
        // Each user gets a lease of its own, whose end tells this registry; made before the user
        // is counted, so that nothing after the count can fail.
        auto lease = std::make_shared<Lease>(*this);
        std::lock_guard lock(mutex_);
        auto it = entries_.find(path);
        if (it != entries_.end() && it->second.facts->identity() != identity) {
            forget(it->second.facts.get());
            entries_.erase(it);
            it = entries_.end();
        }
        if (it == entries_.end()) it = entries_.emplace(path, Entry{std::make_shared<FileFacts>(path, &identity), 0}).first;
        Entry& entry = it->second;
        if (entry.users++ == 0) {
            forget(entry.facts.get());
            entry.facts->hold();
        }
        lease->facts = entry.facts;
        return std::shared_ptr<FileFacts>(lease, lease->facts.get());
    }

private:
    struct Lease {
        explicit Lease(KnownFiles& files) noexcept : registry(files) {}
        ~Lease()
        {
            if (facts) registry.release(facts);
        }
        KnownFiles& registry;
        std::shared_ptr<FileFacts> facts;  // set once the user is counted
    };

    void release(const std::shared_ptr<FileFacts>& facts) noexcept
    {
        std::lock_guard lock(mutex_);
        const auto it = entries_.find(facts->path());
        if (it == entries_.end() || it->second.facts != facts) return;  // replaced: not kept
        if (--it->second.users > 0) return;
        facts->idle();
        if (!facts->trusted()) {
            entries_.erase(it);  // learned again at the next open
            return;
        }
        try {
            recent_.push_front(facts.get());
            while (recent_.size() > kRecentFiles) {
                const std::string oldest = recent_.back()->path();  // a copy: the entry goes with its facts
                recent_.pop_back();
                entries_.erase(oldest);
            }
        } catch (...) {
            // Out of memory: this file is not kept.
            forget(facts.get());
            entries_.erase(it);
        }
    }

    void forget(const FileFacts* facts) noexcept { std::erase(recent_, facts); }

    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
    std::deque<const FileFacts*> recent_;  // entries without users, the last released first
};

KnownFiles& knownFiles()
{
    static KnownFiles* instance = new KnownFiles;  // never destroyed: sources may outlive static destruction
    return *instance;
}

}  // namespace

std::shared_ptr<FileFacts> knownFile(const std::string& utf8Path) noexcept
{
    try {
        return knownFiles().find(utf8Path);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace platform_impl
