/* A header that breaks the doc-comment rule in each way the check knows,
 * beside declarations that keep it. */
#ifndef DOC_FIXTURE_H
#define DOC_FIXTURE_H

/** Returns 1. */
int y_fixture_good(void);
/** A name (transfer none). */
const char *y_fixture_good_pointer(void);

int y_fixture_bare(void);
/* A plain comment. */
int y_fixture_plain(void);
/** A name, whose owner it does not say. */
char *y_fixture_owned(void);
/** A name (transfer full), or (transfer none)? */
char *y_fixture_twice(void);

#endif
