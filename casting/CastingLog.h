#pragma once

#include <QString>

// The casting log ("kw_dlna_log.log"): named loggers writing levelled lines
// to one file, appending. Nothing is written until a file is opened.
namespace CastingLog {

enum Level { Finest = 100, Finer = 200, Fine = 300, Info = 400, Warning = 500, Severe = 600, Fatal = 700 };

// `level` is a level name ("INFO", "FINE", ...); an unknown name keeps INFO.
void open(const QString& path, const QString& level);
void close();
bool enabled(Level level);
void write(const char* logger, Level level, const QString& text);
// A separator between runs, let through as `level` is but not named by it:
// a banner is no message of that weight.
void banner(const char* logger, Level level, const QString& text);

inline void info(const char* logger, const QString& text) { write(logger, Info, text); }
inline void warning(const char* logger, const QString& text) { write(logger, Warning, text); }
inline void severe(const char* logger, const QString& text) { write(logger, Severe, text); }
inline void fine(const char* logger, const QString& text) { write(logger, Fine, text); }

}  // namespace CastingLog
