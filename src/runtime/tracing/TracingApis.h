// The table of tracing entry points: one row per entry, in table order.
// QTR_STUB(groups, return type, name, export name, parameters, arguments): an entry whose cell starts at its
//   initialising stub and whose null implementation is null.
// QTR_BUILTIN(groups, return type, name, parameters): an entry with a built-in implementation, which is also
//   its null implementation.
// Parameter types: D domain, S string handle, Id identifier (three 64-bit words, by value), W wide text.

#define QTR_D const qtr_domain*
#define QTR_S const qtr_string_handle*
#define QTR_W const wchar_t*

#define QTR_ALL_APIS                                                                                         \
    QTR_BUILTIN(0x1000, qtr_domain*, domain_createA, (const char* name))                                     \
    QTR_BUILTIN(0x1000, qtr_domain*, domain_createW, (QTR_W name))                                           \
    QTR_BUILTIN(0x1000, qtr_string_handle*, string_handle_createA, (const char* name))                       \
    QTR_BUILTIN(0x1000, qtr_string_handle*, string_handle_createW, (QTR_W name))                             \
    QTR_STUB(0x1000, void, id_create, "id_create", (QTR_D d, qtr_id id), (d, id))                            \
    QTR_STUB(0x1000, void, id_destroy, "id_destroy", (QTR_D d, qtr_id id), (d, id))                          \
    QTR_STUB(0x1000, uint64_t, get_timestamp, "get_timestamp", (), ())                                       \
    QTR_STUB(0x1000, void, region_begin, "region_begin", (QTR_D d, qtr_id id, qtr_id parent, QTR_S n),       \
             (d, id, parent, n))                                                                             \
    QTR_STUB(0x1000, void, region_end, "region_end", (QTR_D d, qtr_id id), (d, id))                          \
    QTR_STUB(0x1000, void, frame_begin_v3, "frame_begin_v3", (QTR_D d, qtr_id * id), (d, id))                \
    QTR_STUB(0x1000, void, frame_end_v3, "frame_end_v3", (QTR_D d, qtr_id * id), (d, id))                    \
    QTR_STUB(0x1000, void, frame_submit_v3, "frame_submit_v3",                                               \
             (QTR_D d, qtr_id * id, uint64_t b, uint64_t e), (d, id, b, e))                                  \
    QTR_STUB(0x1000, void, task_group, "task_group", (QTR_D d, qtr_id id, qtr_id parent, QTR_S n),           \
             (d, id, parent, n))                                                                             \
    QTR_STUB(0x1000, void, task_begin, "task_begin", (QTR_D d, qtr_id id, qtr_id parent, QTR_S n),           \
             (d, id, parent, n))                                                                             \
    QTR_STUB(0x1000, void, task_begin_fn, "task_begin_fn", (QTR_D d, qtr_id id, qtr_id parent, void* fn),    \
             (d, id, parent, fn))                                                                            \
    QTR_STUB(0x1000, void, task_end, "task_end", (QTR_D d), (d))                                             \
    QTR_STUB(0x1000, void, counter_inc_v3, "counter_inc_v3", (QTR_D d, QTR_S n), (d, n))                     \
    QTR_STUB(0x1000, void, counter_inc_delta_v3, "counter_inc_delta_v3", (QTR_D d, QTR_S n, uint64_t v),     \
             (d, n, v))                                                                                      \
    QTR_STUB(0x1000, void, counter_dec_v3, "counter_dec_v3", (QTR_D d, QTR_S n), (d, n))                     \
    QTR_STUB(0x1000, void, counter_dec_delta_v3, "counter_dec_delta_v3", (QTR_D d, QTR_S n, uint64_t v),     \
             (d, n, v))                                                                                      \
    QTR_STUB(0x1000, void, marker, "marker", (QTR_D d, qtr_id id, QTR_S n, int scope), (d, id, n, scope))    \
    QTR_STUB(0x1000, void, metadata_add, "metadata_add",                                                     \
             (QTR_D d, qtr_id id, QTR_S key, int type, size_t count, void* data),                            \
             (d, id, key, type, count, data))                                                                \
    QTR_STUB(0x1000, void, metadata_str_addA, "metadata_str_addA",                                           \
             (QTR_D d, qtr_id id, QTR_S key, const char* text, size_t length), (d, id, key, text, length))   \
    QTR_STUB(0x1000, void, metadata_str_addW, "metadata_str_addW",                                           \
             (QTR_D d, qtr_id id, QTR_S key, QTR_W text, size_t length), (d, id, key, text, length))         \
    QTR_STUB(0x1000, void, relation_add_to_current, "relation_add_to_current",                               \
             (QTR_D d, int rel, qtr_id tail), (d, rel, tail))                                                \
    QTR_STUB(0x1000, void, relation_add, "relation_add", (QTR_D d, qtr_id head, int rel, qtr_id tail),       \
             (d, head, rel, tail))                                                                           \
    QTR_STUB(0x1000, void*, clock_domain_create, "clock_domain_create", (void* fn, void* data), (fn, data))  \
    QTR_STUB(0x1000, void, clock_domain_reset, "clock_domain_reset", (), ())                                 \
    QTR_STUB(0x1000, void, id_create_ex, "id_create_ex", (QTR_D d, void* c, uint64_t t, qtr_id id),          \
             (d, c, t, id))                                                                                  \
    QTR_STUB(0x1000, void, id_destroy_ex, "id_destroy_ex", (QTR_D d, void* c, uint64_t t, qtr_id id),        \
             (d, c, t, id))                                                                                  \
    QTR_STUB(0x1000, void, task_begin_ex, "task_begin_ex",                                                   \
             (QTR_D d, void* c, uint64_t t, qtr_id id, qtr_id parent, QTR_S n), (d, c, t, id, parent, n))    \
    QTR_STUB(0x1000, void, task_begin_fn_ex, "task_begin_fn_ex",                                             \
             (QTR_D d, void* c, uint64_t t, qtr_id id, qtr_id parent, void* fn), (d, c, t, id, parent, fn))  \
    QTR_STUB(0x1000, void, task_end_ex, "task_end_ex", (QTR_D d, void* c, uint64_t t), (d, c, t))            \
    QTR_STUB(0x1000, void, task_begin_overlapped, "task_begin_overlapped",                                   \
             (QTR_D d, qtr_id id, qtr_id parent, QTR_S n), (d, id, parent, n))                               \
    QTR_STUB(0x1000, void, task_begin_overlapped_ex, "task_begin_overlapped_ex",                             \
             (QTR_D d, void* c, uint64_t t, qtr_id id, qtr_id parent, QTR_S n), (d, c, t, id, parent, n))    \
    QTR_STUB(0x1000, void, task_end_overlapped, "task_end_overlapped", (QTR_D d, qtr_id id), (d, id))        \
    QTR_STUB(0x1000, void, task_end_overlapped_ex, "task_end_overlapped_ex",                                 \
             (QTR_D d, void* c, uint64_t t, qtr_id id), (d, c, t, id))                                       \
    QTR_STUB(0x1000, void, marker_ex, "marker_ex",                                                           \
             (QTR_D d, void* c, uint64_t t, qtr_id id, QTR_S n, int s), (d, c, t, id, n, s))                 \
    QTR_STUB(0x1000, void, metadata_add_with_scope, "metadata_add_with_scope",                               \
             (QTR_D d, int scope, QTR_S key, int type, size_t count, void* data),                            \
             (d, scope, key, type, count, data))                                                             \
    QTR_STUB(0x1000, void, metadata_str_add_with_scopeA, "metadata_str_add_with_scopeA",                     \
             (QTR_D d, int scope, QTR_S key, const char* text, size_t length),                               \
             (d, scope, key, text, length))                                                                  \
    QTR_STUB(0x1000, void, metadata_str_add_with_scopeW, "metadata_str_add_with_scopeW",                     \
             (QTR_D d, int scope, QTR_S key, QTR_W text, size_t length), (d, scope, key, text, length))      \
    QTR_STUB(0x1000, void, relation_add_to_current_ex, "relation_add_to_current_ex",                         \
             (QTR_D d, void* c, uint64_t t, int rel, qtr_id tail), (d, c, t, rel, tail))                     \
    QTR_STUB(0x1000, void, relation_add_ex, "relation_add_ex",                                               \
             (QTR_D d, void* c, uint64_t t, qtr_id head, int rel, qtr_id tail), (d, c, t, head, rel, tail))  \
    QTR_STUB(0x1000, void*, track_group_create, "track_group_create", (QTR_S n, int type), (n, type))        \
    QTR_STUB(0x1000, void*, track_create, "track_create", (void* group, QTR_S n, int type),                  \
             (group, n, type))                                                                               \
    QTR_STUB(0x1000, void, set_track, "set_track", (void* track), (track))                                   \
    QTR_BUILTIN(0x100, qtr_counter*, counter_createA, (const char* name, const char* domain))                \
    QTR_BUILTIN(0x100, qtr_counter*, counter_createW, (QTR_W name, QTR_W domain))                            \
    QTR_BUILTIN(0x100, qtr_counter*, counter_create_typedA,                                                  \
                (const char* name, const char* domain, int type))                                            \
    QTR_BUILTIN(0x100, qtr_counter*, counter_create_typedW, (QTR_W name, QTR_W domain, int type))            \
    QTR_STUB(0x100, void, counter_destroy, "counter_destroy", (void* c), (c))                                \
    QTR_STUB(0x100, void, counter_inc, "counter_inc", (void* c), (c))                                        \
    QTR_STUB(0x100, void, counter_inc_delta, "counter_inc_delta", (void* c, uint64_t v), (c, v))             \
    QTR_STUB(0x100, void, counter_dec, "counter_dec", (void* c), (c))                                        \
    QTR_STUB(0x100, void, counter_dec_delta, "counter_dec_delta", (void* c, uint64_t v), (c, v))             \
    QTR_STUB(0x100, void, counter_set_value, "counter_set_value", (void* c, void* v), (c, v))                \
    QTR_STUB(0x100, void, counter_set_value_ex, "counter_set_value_ex",                                      \
             (void* c, void* k, uint64_t t, void* v), (c, k, t, v))                                          \
    QTR_BUILTIN(0x3, void, pause, ())                                                                        \
    QTR_BUILTIN(0x3, void, resume, ())                                                                       \
    QTR_STUB(0x3, void, detach, "detach", (), ())                                                            \
    QTR_BUILTIN(0x4, void, thread_set_nameA, (const char* name))                                             \
    QTR_BUILTIN(0x4, void, thread_set_nameW, (QTR_W name))                                                   \
    QTR_BUILTIN(0x4, void, thread_ignore, ())                                                                \
    QTR_BUILTIN(0x5, int, thr_name_setA, (const char* name, int length))                                     \
    QTR_BUILTIN(0x5, int, thr_name_setW, (QTR_W name, int length))                                           \
    QTR_BUILTIN(0x5, void, thr_ignore, ())                                                                   \
    QTR_BUILTIN(0xFFFFFFFF, void, enable_attach, ())                                                         \
    QTR_STUB(0x30, void, sync_createA, "sync_createA", (void* a, const char* t, const char* n, int attr),    \
             (a, t, n, attr))                                                                                \
    QTR_STUB(0x30, void, sync_createW, "sync_createW", (void* a, QTR_W t, QTR_W n, int attr),                \
             (a, t, n, attr))                                                                                \
    QTR_STUB(0x30, void, sync_renameA, "sync_renameA", (void* a, const char* n), (a, n))                     \
    QTR_STUB(0x30, void, sync_renameW, "sync_renameW", (void* a, QTR_W n), (a, n))                           \
    QTR_STUB(0x30, void, sync_destroy, "sync_destroy", (void* a), (a))                                       \
    QTR_STUB(0x10, void, sync_prepare, "sync_prepare", (void* a), (a))                                       \
    QTR_STUB(0x10, void, sync_cancel, "sync_cancel", (void* a), (a))                                         \
    QTR_STUB(0x10, void, sync_acquired, "sync_acquired", (void* a), (a))                                     \
    QTR_STUB(0x10, void, sync_releasing, "sync_releasing", (void* a), (a))                                   \
    QTR_STUB(0x2000, void, suppress_push, "suppress_push", (unsigned mask), (mask))                          \
    QTR_STUB(0x2000, void, suppress_pop, "suppress_pop", (), ())                                             \
    QTR_STUB(0x2000, void, suppress_mark_range, "suppress_mark_range",                                       \
             (int mode, unsigned mask, void* a, size_t size), (mode, mask, a, size))                         \
    QTR_STUB(0x2000, void, suppress_clear_range, "suppress_clear_range",                                     \
             (int mode, unsigned mask, void* a, size_t size), (mode, mask, a, size))                         \
    QTR_STUB(0x20, void, fsync_prepare, "sync_prepare", (void* a), (a))                                      \
    QTR_STUB(0x20, void, fsync_cancel, "sync_cancel", (void* a), (a))                                        \
    QTR_STUB(0x20, void, fsync_acquired, "sync_acquired", (void* a), (a))                                    \
    QTR_STUB(0x20, void, fsync_releasing, "sync_releasing", (void* a), (a))                                  \
    QTR_STUB(0x80, void, model_site_begin, "model_site_begin", (void* s, void* i, const char* n), (s, i, n)) \
    QTR_STUB(0x80, void, model_site_end, "model_site_end", (void* s, void* i), (s, i))                       \
    QTR_STUB(0x80, void, model_task_begin, "model_task_begin", (void* s, void* i, const char* n), (s, i, n)) \
    QTR_STUB(0x80, void, model_task_end, "model_task_end", (void* s, void* i), (s, i))                       \
    QTR_STUB(0x80, void, model_lock_acquire, "model_lock_acquire", (void* l), (l))                           \
    QTR_STUB(0x80, void, model_lock_release, "model_lock_release", (void* l), (l))                           \
    QTR_STUB(0x80, void, model_record_allocation, "model_record_allocation", (void* a, size_t s), (a, s))    \
    QTR_STUB(0x80, void, model_record_deallocation, "model_record_deallocation", (void* a), (a))             \
    QTR_STUB(0x80, void, model_induction_uses, "model_induction_uses", (void* a, size_t s), (a, s))          \
    QTR_STUB(0x80, void, model_reduction_uses, "model_reduction_uses", (void* a, size_t s), (a, s))          \
    QTR_STUB(0x80, void, model_observe_uses, "model_observe_uses", (void* a, size_t s), (a, s))              \
    QTR_STUB(0x80, void, model_clear_uses, "model_clear_uses", (void* a), (a))                               \
    QTR_STUB(0x80, void, model_site_beginW, "model_site_beginW", (QTR_W n), (n))                             \
    QTR_STUB(0x80, void, model_task_beginW, "model_task_beginW", (QTR_W n), (n))                             \
    QTR_STUB(0x80, void, model_iteration_taskW, "model_iteration_taskW", (QTR_W n), (n))                     \
    QTR_STUB(0x80, void, model_site_beginA, "model_site_beginA", (const char* n), (n))                       \
    QTR_STUB(0x80, void, model_site_beginAL, "model_site_beginAL", (const char* n, size_t l), (n, l))        \
    QTR_STUB(0x80, void, model_task_beginA, "model_task_beginA", (const char* n), (n))                       \
    QTR_STUB(0x80, void, model_task_beginAL, "model_task_beginAL", (const char* n, size_t l), (n, l))        \
    QTR_STUB(0x80, void, model_iteration_taskA, "model_iteration_taskA", (const char* n), (n))               \
    QTR_STUB(0x80, void, model_iteration_taskAL, "model_iteration_taskAL", (const char* n, size_t l),        \
             (n, l))                                                                                         \
    QTR_STUB(0x80, void, model_site_end_2, "model_site_end_2", (), ())                                       \
    QTR_STUB(0x80, void, model_task_end_2, "model_task_end_2", (), ())                                       \
    QTR_STUB(0x80, void, model_lock_acquire_2, "model_lock_acquire_2", (void* l), (l))                       \
    QTR_STUB(0x80, void, model_lock_release_2, "model_lock_release_2", (void* l), (l))                       \
    QTR_STUB(0x80, void, model_aggregate_task, "model_aggregate_task", (size_t count), (count))              \
    QTR_STUB(0x80, void, model_disable_push, "model_disable_push", (int type), (type))                       \
    QTR_STUB(0x80, void, model_disable_pop, "model_disable_pop", (), ())                                     \
    QTR_STUB(0x800, void*, heap_function_createA, "heap_function_createA", (const char* n, const char* d),   \
             (n, d))                                                                                         \
    QTR_STUB(0x800, void*, heap_function_createW, "heap_function_createW", (QTR_W n, QTR_W d), (n, d))       \
    QTR_STUB(0x800, void, heap_allocate_begin, "heap_allocate_begin", (void* h, size_t s, int i), (h, s, i)) \
    QTR_STUB(0x800, void, heap_allocate_end, "heap_allocate_end", (void* h, void** a, size_t s, int i),      \
             (h, a, s, i))                                                                                   \
    QTR_STUB(0x800, void, heap_free_begin, "heap_free_begin", (void* h, void* a), (h, a))                    \
    QTR_STUB(0x800, void, heap_free_end, "heap_free_end", (void* h, void* a), (h, a))                        \
    QTR_STUB(0x800, void, heap_reallocate_begin, "heap_reallocate_begin",                                    \
             (void* h, void* a, size_t s, int i), (h, a, s, i))                                              \
    QTR_STUB(0x800, void, heap_reallocate_end, "heap_reallocate_end",                                        \
             (void* h, void* a, void** n, size_t s, int i), (h, a, n, s, i))                                 \
    QTR_STUB(0x800, void, heap_internal_access_begin, "heap_internal_access_begin", (), ())                  \
    QTR_STUB(0x800, void, heap_internal_access_end, "heap_internal_access_end", (), ())                      \
    QTR_STUB(0x800, void, heap_record_memory_growth_begin, "heap_record_memory_growth_begin", (), ())        \
    QTR_STUB(0x800, void, heap_record_memory_growth_end, "heap_record_memory_growth_end", (), ())            \
    QTR_STUB(0x800, void, heap_reset_detection, "heap_reset_detection", (unsigned mask), (mask))             \
    QTR_STUB(0x800, void, heap_record, "heap_record", (unsigned mask), (mask))                               \
    QTR_STUB(0x9, int, event_createA, "event_createA", (const char* n, int l), (n, l))                       \
    QTR_STUB(0x9, int, event_createW, "event_createW", (QTR_W n, int l), (n, l))                             \
    QTR_STUB(0x9, int, event_start, "event_start", (int e), (e))                                             \
    QTR_STUB(0x9, int, event_end, "event_end", (int e), (e))                                                 \
    QTR_STUB(0x31, void, sync_set_nameA, "sync_set_nameA",                                                   \
             (void* a, const char* t, const char* n, int attr), (a, t, n, attr))                             \
    QTR_STUB(0x31, void, sync_set_nameW, "sync_set_nameW", (void* a, QTR_W t, QTR_W n, int attr),            \
             (a, t, n, attr))                                                                                \
    QTR_STUB(0x31, int, notify_sync_nameA, "notify_sync_nameA",                                              \
             (void* a, const char* t, int tl, const char* n, int nl, int attr), (a, t, tl, n, nl, attr))     \
    QTR_STUB(0x31, int, notify_sync_nameW, "notify_sync_nameW",                                              \
             (void* a, QTR_W t, int tl, QTR_W n, int nl, int attr), (a, t, tl, n, nl, attr))                 \
    QTR_STUB(0x31, void, notify_sync_prepare, "notify_sync_prepare", (void* a), (a))                         \
    QTR_STUB(0x31, void, notify_sync_cancel, "notify_sync_cancel", (void* a), (a))                           \
    QTR_STUB(0x31, void, notify_sync_acquired, "notify_sync_acquired", (void* a), (a))                       \
    QTR_STUB(0x31, void, notify_sync_releasing, "notify_sync_releasing", (void* a), (a))                     \
    QTR_STUB(0x1, void, memory_read, "memory_read", (void* a, size_t s), (a, s))                             \
    QTR_STUB(0x1, void, memory_write, "memory_write", (void* a, size_t s), (a, s))                           \
    QTR_STUB(0x1, void, memory_update, "memory_update", (void* a, size_t s), (a, s))                         \
    QTR_STUB(0x1, int, state_get, "state_get", (), ())                                                       \
    QTR_STUB(0x1, int, state_set, "state_set", (int s), (s))                                                 \
    QTR_STUB(0x1, int, obj_mode_set, "obj_mode_set", (int o, int m), (o, m))                                 \
    QTR_STUB(0x1, int, thr_mode_set, "thr_mode_set", (int o, int m), (o, m))                                 \
    QTR_STUB(0x200, void*, frame_createA, "frame_createA", (const char* n), (n))                             \
    QTR_STUB(0x200, void*, frame_createW, "frame_createW", (QTR_W n), (n))                                   \
    QTR_STUB(0x200, void, frame_begin, "frame_begin", (void* f), (f))                                        \
    QTR_STUB(0x200, void, frame_end, "frame_end", (void* f), (f))                                            \
    QTR_STUB(0x8, int, mark_createA, "mark_createA", (const char* n), (n))                                   \
    QTR_STUB(0x8, int, mark_createW, "mark_createW", (QTR_W n), (n))                                         \
    QTR_STUB(0x8, int, markA, "markA", (int m, const char* p), (m, p))                                       \
    QTR_STUB(0x8, int, markW, "markW", (int m, QTR_W p), (m, p))                                             \
    QTR_STUB(0x8, int, mark_off, "mark_off", (int m), (m))                                                   \
    QTR_STUB(0x8, int, mark_globalA, "mark_globalA", (int m, const char* p), (m, p))                         \
    QTR_STUB(0x8, int, mark_globalW, "mark_globalW", (int m, QTR_W p), (m, p))                               \
    QTR_STUB(0x8, int, mark_global_off, "mark_global_off", (int m), (m))                                     \
    QTR_STUB(0x400, void*, stack_caller_create, "stack_caller_create", (), ())                               \
    QTR_STUB(0x400, void, stack_caller_destroy, "stack_caller_destroy", (void* c), (c))                      \
    QTR_STUB(0x400, void, stack_callee_enter, "stack_callee_enter", (void* c), (c))                          \
    QTR_STUB(0x400, void, stack_callee_leave, "stack_callee_leave", (void* c), (c))                          \
    QTR_STUB(0xFFFFFFFE, const char*, api_version, "api_version", (), ())                                    \
    QTR_STUB(0x4000, int, av_saveA, "av_saveA",                                                              \
             (void* d, int r, const int* dims, int t, const char* f, int o), (d, r, dims, t, f, o))          \
    QTR_STUB(0x4000, int, av_saveW, "av_saveW", (void* d, int r, const int* dims, int t, QTR_W f, int o),    \
             (d, r, dims, t, f, o))                                                                          \
    QTR_STUB(0x0, void, module_loadA, "module_loadA", (void* s, void* e, const char* p), (s, e, p))          \
    QTR_STUB(0x0, void, module_loadW, "module_loadW", (void* s, void* e, QTR_W p), (s, e, p))
