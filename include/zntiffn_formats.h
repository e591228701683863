/* zntiffn_formats.h: the core library's format services (counting and naming the
 * formats a file driver describes). */
#ifndef ZNTIFFN_FORMATS_H
#define ZNTIFFN_FORMATS_H
#endif /* ZNTIFFN_FORMATS_H */
