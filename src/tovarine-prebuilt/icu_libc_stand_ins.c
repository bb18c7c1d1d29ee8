/* Linked into the prebuilt addons only, beside ICU's static common library.
 *
 * Debian builds that archive as position-independent executable code, which
 * reads libc's time zone variables directly, as only an executable may:
 * linking it into a shared object fails on these two names. Only ICU's own
 * time zone detection (uprv_timezone, uprv_tzname, used by the i18n library,
 * which is not linked) reads them, so these private stand-ins, hidden inside
 * the addon, are never read; libc's own stay untouched. */
__attribute__((visibility("hidden"))) long __timezone;
__attribute__((visibility("hidden"))) char* tzname[2];
