// Upload pipeline, stored images and the storage page.
export {
  ALLOWED_FORMATS,
  ALLOWED_FORMATS_TITLE,
  partitionUploadFiles,
  UPLOAD_ACCEPT,
  validateUploadFile,
  type UploadCategory,
} from './validation';
export { compressImage, type CompressOptions } from './compress';
export { isLocalUrl } from './paths';
export { saveOriginalLocally, type UploadOptions, type UploadResult } from './upload';
export {
  deleteStoredKey,
  keyFromPublicUrl,
  removeCompanyLogo,
  removeUserAvatar,
  resolveFileUrl,
  restoreStoredKey,
  setCompanyLogo,
  setUserAvatar,
  softDeleteStoredKey,
  storagePublicBase,
  uploadImage,
} from './runtime';
export { briefImageUploader, templateImageUploader } from './uploaders';
export { StoredImage, OFFLINE_IMAGE } from './StoredImage';
export { ImageViewer, type ViewerImage } from './ImageViewer';
export { StoragePage } from './storage/StoragePage';
