/*
 * Assembles the generated context from build-time configuration and the two asset tables, and runs
 * a builder function on a thread of its own with a larger stack. The context is only returned
 * after it is confirmed to hold the entry page and every bundle icon, and after the main window is
 * granted its command set. run_with_large_stack starts run_job with a Job that points at the
 * builder. It joins the thread and then reads back the failure text, which run_job fills when the
 * builder throws. Empty failure text means success.
 */
#include "app/context.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "app/build_config.hpp"

namespace vemra::app {

GeneratedContext build_generated_context(const assets::AssetTable& assets, const assets::AssetTable& icons) {
  GeneratedContext ctx;
  ctx.config = AppConfig{std::string(config::kProductName),     std::string(config::kVersion),
                         std::string(config::kDescription),     std::string(config::kAppId),
                         std::string(config::kDeepLinkScheme),  std::string(config::kWebUrl),
                         std::string(config::kUpdateEndpoint),  std::string(config::kUpdatePublicKey)};
  // Both checks run before the table pointers are stored. A missing entry page or icon therefore
  // throws, and no partly filled context is ever returned.
  if (!assets.find("/index.html")) throw std::runtime_error("la tabla de recursos no contiene /index.html");
  for (const char* icon : kBundleIcons)
    if (!icons.find(icon)) throw std::runtime_error(std::string("falta el icono ") + icon);
  ctx.assets = &assets;
  ctx.icons = &icons;
  ctx.capability.grant("main", bridge::main_window_commands());
  return ctx;
}

namespace {

// A Job lives on run_with_large_stack's stack and is read only after pthread_join, so the thread
// can write failure without a lock.
struct Job {
  const std::function<void()>* build;
  std::string failure;
};

void* run_job(void* p) {
  auto* job = static_cast<Job*>(p);
  try {
    (*job->build)();
  } catch (const std::exception& e) {
    job->failure = e.what();
    // The caller treats empty failure text as success, so an exception whose what() is empty still
    // needs a non-empty message here.
    if (job->failure.empty()) job->failure = "error desconocido";
  } catch (...) {
    job->failure = "error desconocido";
  }
  return nullptr;
}

}  // namespace

int run_with_large_stack(const std::function<void()>& build, std::FILE* err) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // kContextStackBytes is 8u << 20 = 8,388,608 bytes, the 8 MiB the error message below names.
  pthread_attr_setstacksize(&attr, kContextStackBytes);
  Job job{&build, {}};
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, &run_job, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(err, "vemra: no se pudo crear un hilo con una pila de 8 MiB: %s\n", std::strerror(rc));
    return kContextFailureStatus;
  }
  pthread_join(thread, nullptr);
  if (!job.failure.empty()) {
    std::replace(job.failure.begin(), job.failure.end(), '\n', ' ');  // one line, whatever the reason says
    std::fprintf(err, "vemra: el contexto generado falló durante su creación: %s\n", job.failure.c_str());
    return kContextFailureStatus;
  }
  return 0;
}

}  // namespace vemra::app
