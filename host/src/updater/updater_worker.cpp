#include "updater_worker.h"

#include <gio/gio.h>

namespace mavoli {
namespace {

struct WorkerJob {
  std::function<void()> work;
  std::function<void()> done;
};

}  // namespace

void run_in_worker_thread(std::function<void()> work, std::function<void()> done) {
  auto job = std::make_unique<WorkerJob>(WorkerJob{std::move(work), std::move(done)});
  g_autoptr(GTask) task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        static_cast<WorkerJob*>(g_task_get_task_data(G_TASK(result)))->done();
      },
      nullptr);
  // The task owns the job and frees it when the task is finalised, after `done` has run.
  g_task_set_task_data(task, job.release(), [](gpointer data) {
    std::unique_ptr<WorkerJob> owned(static_cast<WorkerJob*>(data));
  });
  g_task_run_in_thread(task, [](GTask* self, gpointer, gpointer data, GCancellable*) {
    static_cast<WorkerJob*>(data)->work();
    g_task_return_boolean(self, TRUE);
  });
}

}  // namespace mavoli
