/* zntiffn_codec.h: the core library's PCX run-length codec (Compression 50000). */
#ifndef ZNTIFFN_CODEC_H
#define ZNTIFFN_CODEC_H
#endif /* ZNTIFFN_CODEC_H */
