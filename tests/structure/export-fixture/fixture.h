/* The one public function of the export check's fixture libraries. */
#ifndef EXPORT_FIXTURE_H
#define EXPORT_FIXTURE_H

#ifdef __cplusplus
extern "C" {
#endif

/** Returns 1. */
int y_fixture_declared(void);

#ifdef __cplusplus
}
#endif

#endif
