// The class in which a client may trade a security: a suggested class first, then the classes the host
// lists for the client, then every class usable for the purpose. The closing and the rollovers search
// alike.
#pragma once

#include <string>
#include <vector>

struct CLASS_INFO;

// The client-tag test of a class and security: an empty tag, or a host that gives no limit kind,
// passes; otherwise the host's position tag must equal the tag ignoring case.
bool IsClientTagForClass(const char* firm, const char* client, int classIndex, int secIndex, const char* tag);

// True with the class in `classRow` and the indexes set (where places are given). `classIndex` brings
// the suggested class in. A known trade account restricts the classes to its list. After a search
// that found nothing both indexes are -1; an empty firm or security code fails without touching them.
// `clientClasses`, when given, is the client's class list as the host gave it for the same firm, client
// and flag: a caller that searches for many positions of one client asks for it once.
bool FindClassForSecurity(const char* firm, const char* client, const char* tag, const double* suggested,
                          const char* secCode, const char* account, int kind, CLASS_INFO& classRow, int* classIndex,
                          int* secIndex, const std::vector<std::string>* clientClasses = nullptr);
// The class search as the client model calls it for a position whose class the host does not name.
bool FindDepoPositionClass(const char* firm, const char* client, const char* tag, const char* secCode,
                           const char* account, int* classIndex);
