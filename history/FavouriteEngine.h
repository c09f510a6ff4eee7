#pragma once

#include "history/FavouriteItem.h"
#include "foundation/HttpEngine.h"

#include <QList>
#include <QPointer>

#include <functional>

// The client of the favourites (subscriptions) service: read the whole list,
// remove one, remove all. The signed-in user is named by the auth cookie,
// anyone else by the device identifier; the signed-in flag is read when an
// operation is called. Main thread only; at most one handler runs, once, on
// the main thread.
class FavouriteEngine : public HttpEngine {
public:
    using ListHandler = std::function<void(const QList<FavouriteItem>& items)>;
    // A transfer failure, an HTTP error status, or an answer that is not the
    // service's success ("code" "A00000").
    using ErrorHandler = std::function<void(const HttpResponse& failure)>;

    explicit FavouriteEngine(QObject* parent = nullptr);

    // The list in the service's order, possibly empty.
    QPointer<HttpOperation> getAllSubscriptions(ListHandler onDone, ErrorHandler onError);
    // `onDone` gets an empty list.
    QPointer<HttpOperation> unSubscribe(const FavouriteItem& item, ListHandler onDone, ErrorHandler onError);
    QPointer<HttpOperation> deleteAllSubscriptions(ListHandler onDone, ErrorHandler onError);

    // Lower-case hex MD5 of the identity value the request carries.
    static QString antiCsrf(const QString& identity);
};
