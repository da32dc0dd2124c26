import { useState, type FormEvent } from 'react';
import { ProjectManager } from '../storage/ProjectManager';

export type SubmitStatus = 'idle' | 'submitting' | 'done';

interface Options {
  initialStatus?: () => SubmitStatus;
  /** The form's own line for every failure; the host's text only goes to the console. */
  failureLine: string;
  // Both run even after the form is gone: the request outlives it.
  onSuccess?: () => void;
  onFailure?: (error: unknown) => void;
}

export type SubscribeForm = ReturnType<typeof useSubscribeForm>;

/** The address, status and error line of a subscription form, with its submit rule. */
export function useSubscribeForm({ initialStatus, failureLine, onSuccess, onFailure }: Options) {
  const [email, setEmail] = useState('');
  const [status, setStatus] = useState<SubmitStatus>(initialStatus ?? 'idle');
  const [error, setError] = useState('');

  const submitting = status === 'submitting';
  const empty = email.trim() === '';

  const onSubmit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (empty) return;
    setStatus('submitting');
    setError('');
    try {
      await ProjectManager.subscribeNewsletter(email);
    } catch (failure) {
      setStatus('idle');
      setError(failureLine);
      onFailure?.(failure);
      return;
    }
    setStatus('done');
    onSuccess?.();
  };

  return {
    email,
    setEmail,
    status,
    error,
    submitting,
    fieldDisabled: submitting,
    buttonDisabled: submitting || empty,
    onSubmit,
  };
}
