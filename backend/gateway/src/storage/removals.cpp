#include "storage/removals.hpp"

#include <string>

#include "core/log.hpp"
#include "db/tx.hpp"

namespace vemra::storage {

RemovalDrain::RemovalDrain(db::Pool& pool, ObjectStore& store, std::chrono::milliseconds every)
    : pool_(pool), store_(store), every_(every), thread_([this] { loop(); }) {}

RemovalDrain::~RemovalDrain() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

int RemovalDrain::drain_once() {
  db::Tx tx(pool_, db::Actor{"service_role", R"({"role":"service_role"})", "POST", "object-removals"});
  // The keys leave the queue only with this commit; an object whose removal then fails stays
  // behind as wasted space, never as a row pointing at nothing.
  auto keys = tx.one(db::Statement{
      "DELETE FROM private.object_removals WHERE r2_key IN (SELECT r2_key FROM "
      "private.object_removals ORDER BY queued_at LIMIT 200 FOR UPDATE SKIP LOCKED) RETURNING r2_key",
      {}});
  // Folders of deleted workspaces, a few at a time: each may hold many objects.
  auto folders = tx.one(db::Statement{
      "DELETE FROM private.folder_removals WHERE folder IN (SELECT folder FROM "
      "private.folder_removals ORDER BY queued_at LIMIT 5 FOR UPDATE SKIP LOCKED) RETURNING folder",
      {}});
  tx.commit();
  for (int i = 0; i < keys.rows(); ++i) {
    std::string key(keys.get(i, 0));
    if (valid_key(key)) store_.remove(key);
  }
  for (int i = 0; i < folders.rows(); ++i) store_.remove_folder(folders.get(i, 0));
  return keys.rows() + folders.rows();
}

void RemovalDrain::loop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    try {
      while (drain_once() > 0) {
      }
    } catch (const std::exception& e) {
      log::error(std::string("storage: object removals: ") + e.what());
    }
    lock.lock();
    wake_.wait_for(lock, every_, [this] { return stopping_; });
  }
}

}  // namespace vemra::storage
