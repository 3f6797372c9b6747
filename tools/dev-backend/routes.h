#pragma once

#include "store.h"

class QHttpServer;

// Each concern of the backend adds its routes to the server; all share the one store.
void addAccountRoutes(QHttpServer &server, Store &store);
void addServerRoutes(QHttpServer &server, Store &store);
void addBillingRoutes(QHttpServer &server, Store &store);
void addSiteRoutes(QHttpServer &server, Store &store);
void addDevRoutes(QHttpServer &server, Store &store);
