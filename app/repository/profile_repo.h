#pragma once

#include "core/http/cloud_request.h"
#include "model/shop_models.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace tindrel {

// The shop profile: the one record of the shop's node "Personal Information".
class ProfileRepo {
public:
    // The profile, or the placeholder profile when the node is empty. Read
    // whatever the status; a failed request, an answer that is not JSON, the
    // database's error answer or a profile that cannot be read is thrown.
    QCoro::Task<PersonalInformationModel> getDetails() const;

    // The answer read as a profile (the part of getDetails after the request).
    static PersonalInformationModel readDetails(const HttpResponse& response);

    // The picture of the placeholder profile: the default picture in storage.
    static QString defaultPictureUrl();
    // Whether a stored picture address is none or one of the default pictures new
    // records name (the storage may not hold them): the packaged picture stands for them.
    static bool isDefaultPicture(const QString& url);
};

ProfileRepo& profileRepo();

} // namespace tindrel
