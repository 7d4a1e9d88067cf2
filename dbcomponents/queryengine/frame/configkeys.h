// The registry keys of the configuration, each under the root its reader chooses (per user and
// then machine-wide, or machine-wide only).
#ifndef ZXQE_FRAME_CONFIGKEYS_H
#define ZXQE_FRAME_CONFIGKEYS_H

#define ZXQE_PRODUCT_KEY u"Software\\Orvane Quillmark\\Zerlithnet"
#define ZXQE_REPORTS_KEY ZXQE_PRODUCT_KEY u"\\Zerlith Reports"

inline constexpr char16_t kProductKey[] = ZXQE_PRODUCT_KEY;
inline constexpr char16_t kReportsKey[] = ZXQE_REPORTS_KEY;
inline constexpr char16_t kDatabaseKey[] = ZXQE_REPORTS_KEY u"\\Database";
inline constexpr char16_t kDatabaseOptionsKey[] = ZXQE_REPORTS_KEY u"\\DatabaseOptions";
inline constexpr char16_t kSharedKey[] = ZXQE_PRODUCT_KEY u"\\Shared";
inline constexpr char16_t kDefaultKey[] = ZXQE_PRODUCT_KEY u"\\default";

// The folder value of the reports key (the logging module) and of the shared key (the
// configuration file), read machine-wide only.
inline constexpr char16_t kCommonFilesValue[] = u"CommonFiles";

#undef ZXQE_REPORTS_KEY
#undef ZXQE_PRODUCT_KEY

#endif
