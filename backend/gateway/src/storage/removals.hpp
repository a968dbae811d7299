// Carries out the removals the database queues: keys (private.object_removals), for instance the
// stored objects of a deleted project, and whole folders (private.folder_removals), those of a
// deleted workspace. The rows go inside the deleting transaction, the objects afterwards, here.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "db/pool.hpp"
#include "storage/objects.hpp"

namespace vemra::storage {

class RemovalDrain {
 public:
  RemovalDrain(db::Pool& pool, ObjectStore& store,
               std::chrono::milliseconds every = std::chrono::seconds(2));
  ~RemovalDrain();  // stops and waits for the thread
  RemovalDrain(const RemovalDrain&) = delete;
  RemovalDrain& operator=(const RemovalDrain&) = delete;

  // Takes up to a batch of queued keys and folders and removes their objects; answers how many
  // it took.
  int drain_once();

 private:
  void loop();

  db::Pool& pool_;
  ObjectStore& store_;
  std::chrono::milliseconds every_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vemra::storage
